// A preloaded library for the fault-injection tests: counts the file-system calls of the process it is loaded into
// and kills that process with SIGKILL just before or just after the call with a chosen number.
//
//   TESSAVON_FAULT_POINT="<n> before" or "<n> after"   the call to stop at (1 = the first call)
//   TESSAVON_FAULT_TALLY=<file>                        at a normal exit, the number of calls is written there
//   TESSAVON_FAULT_SIGNAL="<signal> <text>"            the process sends itself the signal just after it wrote
//                                                      a text containing <text> (a --progress line, say)
//   TESSAVON_FAULT_SIGNAL_AGAIN=1                      ... and again at every counted call after that one, so
//                                                      signals keep arriving while the process cleans up
//   TESSAVON_FAULT_WORKER_PAUSE_MS=<ms>                a movie worker sleeps that long at its first counted call,
//                                                      so a test can act while it runs
//
// The first four are taken out of the environment at load, so the children of the process (movie workers) carry
// the library but count nothing; the last one is meant for those children.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};
long point = 0;
bool after = false;
char tally[4096] = {};
int signal_number = 0;
bool signal_again = false;
std::atomic<bool> signalled{false};
char signal_text[256] = {};
long worker_pause_ms = 0;
std::atomic<bool> paused{false};

bool is_movie_worker() {
    char arguments[4096] = {};
    int handle = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    ssize_t size = ::read(handle, arguments, sizeof arguments - 1);
    ::close(handle);
    if (size <= 0) return false;
    const char* second = arguments + strlen(arguments) + 1;  // arguments are separated by zero bytes
    return second < arguments + size && strcmp(second, "--convert-movie") == 0;
}  // plain bytes: still there when the library's destructor runs

__attribute__((constructor)) void start() {
    if (const char* value = getenv("TESSAVON_FAULT_POINT")) {
        char when[16] = {};
        if (sscanf(value, "%ld %15s", &point, when) == 2) after = strcmp(when, "after") == 0;
        unsetenv("TESSAVON_FAULT_POINT");
    }
    if (const char* value = getenv("TESSAVON_FAULT_SIGNAL")) {
        sscanf(value, "%d %255[^\n]", &signal_number, signal_text);
        unsetenv("TESSAVON_FAULT_SIGNAL");
    }
    if (const char* value = getenv("TESSAVON_FAULT_SIGNAL_AGAIN")) {
        signal_again = strcmp(value, "1") == 0;
        unsetenv("TESSAVON_FAULT_SIGNAL_AGAIN");
    }
    if (const char* value = getenv("TESSAVON_FAULT_WORKER_PAUSE_MS")) {
        if (is_movie_worker()) worker_pause_ms = atol(value);
    }
    if (const char* value = getenv("TESSAVON_FAULT_TALLY")) {
        snprintf(tally, sizeof tally, "%s", value);
        unsetenv("TESSAVON_FAULT_TALLY");
    }
}

__attribute__((destructor)) void finish() {
    if (tally[0] == 0) return;
    // Through the real calls: this write is not one of the counted ones.
    using Open = int (*)(const char*, int, ...);
    using Write = ssize_t (*)(int, const void*, size_t);
    auto real_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    auto real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    int handle = real_open(tally, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0) return;
    char text[32];
    int size = snprintf(text, sizeof text, "%ld\n", calls.load());
    real_write(handle, text, static_cast<size_t>(size));
    close(handle);
}

// Numbers one call and stops the process before it when that is the chosen point.
long enter() {
    if (worker_pause_ms > 0 && !paused.exchange(true)) {
        timespec pause{worker_pause_ms / 1000, (worker_pause_ms % 1000) * 1000000};
        nanosleep(&pause, nullptr);
    }
    long number = ++calls;
    if (number == point && !after) kill(getpid(), SIGKILL);
    if (signal_again && signalled.load()) kill(getpid(), signal_number);
    return number;
}

void leave(long number) {
    if (number == point && after) kill(getpid(), SIGKILL);
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// One counted call to the next definition of `name`.
#define COUNTED(type, name, params, args)                              \
    extern "C" type name params {                                      \
        static auto next = real<type(*) params>(#name);                \
        long number = enter();                                         \
        type result = next args;                                       \
        int saved = errno;                                             \
        leave(number);                                                 \
        errno = saved;                                                 \
        return result;                                                 \
    }

}  // namespace

// The calls that take a mode only when they create a file read it as the C library does.
#define COUNTED_OPEN(name)                                                      \
    extern "C" int name(const char* path, int flags, ...) {                     \
        static auto next = real<int (*)(const char*, int, ...)>(#name);         \
        mode_t mode = 0;                                                        \
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {       \
            va_list list;                                                       \
            va_start(list, flags);                                              \
            mode = va_arg(list, mode_t);                                        \
            va_end(list);                                                       \
        }                                                                       \
        long number = enter();                                                  \
        int result = next(path, flags, mode);                                   \
        int saved = errno;                                                      \
        leave(number);                                                          \
        errno = saved;                                                          \
        return result;                                                          \
    }
#define COUNTED_OPENAT(name)                                                        \
    extern "C" int name(int folder, const char* path, int flags, ...) {             \
        static auto next = real<int (*)(int, const char*, int, ...)>(#name);        \
        mode_t mode = 0;                                                            \
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {           \
            va_list list;                                                           \
            va_start(list, flags);                                                  \
            mode = va_arg(list, mode_t);                                            \
            va_end(list);                                                           \
        }                                                                           \
        long number = enter();                                                      \
        int result = next(folder, path, flags, mode);                               \
        int saved = errno;                                                          \
        leave(number);                                                              \
        errno = saved;                                                              \
        return result;                                                              \
    }

COUNTED_OPEN(open)
COUNTED_OPEN(open64)
COUNTED_OPENAT(openat)
COUNTED_OPENAT(openat64)
COUNTED(FILE*, fopen, (const char* path, const char* mode), (path, mode))
COUNTED(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
COUNTED(int, creat, (const char* path, mode_t mode), (path, mode))
extern "C" ssize_t write(int handle, const void* data, size_t size) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    long number = enter();
    ssize_t result = next(handle, data, size);
    int saved = errno;
    leave(number);
    if (signal_number != 0 && memmem(data, size, signal_text, strlen(signal_text)) != nullptr) {
        signalled = true;
        kill(getpid(), signal_number);
    }
    errno = saved;
    return result;
}
COUNTED(ssize_t, writev, (int handle, const struct iovec* pieces, int count), (handle, pieces, count))
COUNTED(ssize_t, pwrite, (int handle, const void* data, size_t size, off_t offset), (handle, data, size, offset))
COUNTED(ssize_t, pwrite64, (int handle, const void* data, size_t size, off64_t offset), (handle, data, size, offset))
COUNTED(int, rename, (const char* from, const char* to), (from, to))
COUNTED(int, renameat, (int from_folder, const char* from, int to_folder, const char* to),
        (from_folder, from, to_folder, to))
COUNTED(int, renameat2, (int from_folder, const char* from, int to_folder, const char* to, unsigned flags),
        (from_folder, from, to_folder, to, flags))
COUNTED(int, unlink, (const char* path), (path))
COUNTED(int, unlinkat, (int folder, const char* path, int flags), (folder, path, flags))
COUNTED(int, remove, (const char* path), (path))
COUNTED(int, rmdir, (const char* path), (path))
COUNTED(int, mkdir, (const char* path, mode_t mode), (path, mode))
COUNTED(int, mkdirat, (int folder, const char* path, mode_t mode), (folder, path, mode))
COUNTED(int, link, (const char* from, const char* to), (from, to))
COUNTED(int, linkat, (int from_folder, const char* from, int to_folder, const char* to, int flags),
        (from_folder, from, to_folder, to, flags))
COUNTED(int, chmod, (const char* path, mode_t mode), (path, mode))
COUNTED(int, fchmod, (int handle, mode_t mode), (handle, mode))
COUNTED(int, fchmodat, (int folder, const char* path, mode_t mode, int flags), (folder, path, mode, flags))
COUNTED(int, ftruncate, (int handle, off_t size), (handle, size))
COUNTED(int, ftruncate64, (int handle, off64_t size), (handle, size))
COUNTED(int, fsync, (int handle), (handle))
COUNTED(int, fdatasync, (int handle), (handle))
COUNTED(int, syncfs, (int handle), (handle))
COUNTED(ssize_t, copy_file_range, (int from, off64_t* from_offset, int to, off64_t* to_offset, size_t size,
                                   unsigned flags), (from, from_offset, to, to_offset, size, flags))
COUNTED(ssize_t, sendfile, (int to, int from, off_t* offset, size_t count), (to, from, offset, count))
COUNTED(ssize_t, sendfile64, (int to, int from, off64_t* offset, size_t count), (to, from, offset, count))
