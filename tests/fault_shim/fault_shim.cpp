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
//   TESSAVON_FAULT_FAIL="<call> <text> <n> <error>;..."  the n-th call of that name (0: every one) whose path
//                                                      contains <text> fails with the error (ENOSPC, EIO, EACCES
//                                                      or a number) instead of running; a call on a descriptor
//                                                      (pwrite, fdatasync, ...) matches the path it was opened with
//
// All but the pause are taken out of the environment at load, so the children of the process (movie workers) carry
// the library but count nothing; the pause is meant for those children. With a tally, each failure rule's number of
// matching calls follows the call count, one line each.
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
#include <type_traits>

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

struct FailRule {
    char call[32];
    char text[256];
    long nth;
    int error;
    std::atomic<long> seen;
};
FailRule rules[8];
int rule_count = 0;
// Which rules' texts the path of each open descriptor contains, one bit per rule.
constexpr int max_descriptors = 65536;
std::atomic<unsigned char> descriptor_rules[max_descriptors];

int error_number(const char* name) {
    if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
    if (strcmp(name, "EIO") == 0) return EIO;
    if (strcmp(name, "EACCES") == 0) return EACCES;
    if (strcmp(name, "EPERM") == 0) return EPERM;
    return atoi(name);
}

void parse_rules(const char* value) {
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", value);
    char* save = nullptr;
    for (char* rule = strtok_r(copy, ";", &save); rule != nullptr && rule_count < 8;
         rule = strtok_r(nullptr, ";", &save)) {
        FailRule& r = rules[rule_count];
        char error[32] = {};
        if (sscanf(rule, "%31s %255s %ld %31s", r.call, r.text, &r.nth, error) == 4) {
            r.error = error_number(error);
            ++rule_count;
        }
    }
}

unsigned char rules_matching(const char* path) {
    unsigned char bits = 0;
    for (int i = 0; path != nullptr && i < rule_count; ++i) {
        if (strstr(path, rules[i].text) != nullptr) bits |= static_cast<unsigned char>(1u << i);
    }
    return bits;
}

// The error the call is to fail with, or 0 to run it: by the path it names, or else by its descriptor's.
int injected(const char* call, const char* path, int descriptor) {
    unsigned char bits = path != nullptr ? rules_matching(path)
                         : descriptor >= 0 && descriptor < max_descriptors ? descriptor_rules[descriptor].load()
                                                                           : 0;
    for (int i = 0; bits != 0 && i < rule_count; ++i) {
        if ((bits & (1u << i)) == 0 || strcmp(rules[i].call, call) != 0) continue;
        long seen = ++rules[i].seen;
        if (rules[i].nth == 0 || seen == rules[i].nth) return rules[i].error;
    }
    return 0;
}

void opened(int descriptor, const char* path) {
    if (descriptor >= 0 && descriptor < max_descriptors) descriptor_rules[descriptor] = rules_matching(path);
}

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
    if (const char* value = getenv("TESSAVON_FAULT_FAIL")) {
        parse_rules(value);
        unsetenv("TESSAVON_FAULT_FAIL");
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
    char text[32 * 9];
    int size = snprintf(text, 32, "%ld\n", calls.load());
    for (int i = 0; i < rule_count; ++i)
        size += snprintf(text + size, 32, "%ld\n", rules[i].seen.load());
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

template <typename Type>
Type failed_result() {
    if constexpr (std::is_pointer_v<Type>) {
        return nullptr;
    } else {
        return static_cast<Type>(-1);
    }
}

// One counted call to the next definition of `name`, failed instead when a rule picks it; `path` and `descriptor`
// say what it works on (nullptr or -1 when it names none).
#define COUNTED(type, name, params, args, path, descriptor)                 \
    extern "C" type name params {                                           \
        static auto next = real<type(*) params>(#name);                     \
        long number = enter();                                              \
        int error = injected(#name, path, descriptor);                      \
        type result = error != 0 ? failed_result<type>() : next args;       \
        int saved = error != 0 ? error : errno;                             \
        leave(number);                                                      \
        errno = saved;                                                      \
        return result;                                                      \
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
        int error = injected(#name, path, -1);                                  \
        int result = error != 0 ? -1 : next(path, flags, mode);                 \
        int saved = error != 0 ? error : errno;                                 \
        opened(result, path);                                                   \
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
        int error = injected(#name, path, -1);                                      \
        int result = error != 0 ? -1 : next(folder, path, flags, mode);             \
        int saved = error != 0 ? error : errno;                                     \
        opened(result, path);                                                       \
        leave(number);                                                              \
        errno = saved;                                                              \
        return result;                                                              \
    }

COUNTED_OPEN(open)
COUNTED_OPEN(open64)
COUNTED_OPENAT(openat)
COUNTED_OPENAT(openat64)
// Streams (std::ofstream among them) open through these, and then write to their descriptor.
#define COUNTED_FOPEN(name)                                                     \
    extern "C" FILE* name(const char* path, const char* mode) {                 \
        static auto next = real<FILE* (*)(const char*, const char*)>(#name);    \
        long number = enter();                                                  \
        int error = injected(#name, path, -1);                                  \
        FILE* result = error != 0 ? nullptr : next(path, mode);                 \
        int saved = error != 0 ? error : errno;                                 \
        if (result != nullptr) opened(fileno(result), path);                    \
        leave(number);                                                          \
        errno = saved;                                                          \
        return result;                                                          \
    }
COUNTED_FOPEN(fopen)
COUNTED_FOPEN(fopen64)
COUNTED(int, creat, (const char* path, mode_t mode), (path, mode), path, -1)
extern "C" ssize_t write(int handle, const void* data, size_t size) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    long number = enter();
    int error = injected("write", nullptr, handle);
    ssize_t result = error != 0 ? -1 : next(handle, data, size);
    int saved = error != 0 ? error : errno;
    leave(number);
    if (signal_number != 0 && memmem(data, size, signal_text, strlen(signal_text)) != nullptr) {
        signalled = true;
        kill(getpid(), signal_number);
    }
    errno = saved;
    return result;
}
// Not counted: only forgets what the descriptor was opened on, so a number used again starts clean.
extern "C" int close(int handle) {
    static auto next = real<int (*)(int)>("close");
    if (handle >= 0 && handle < max_descriptors) descriptor_rules[handle] = 0;
    return next(handle);
}
COUNTED(ssize_t, writev, (int handle, const struct iovec* pieces, int count), (handle, pieces, count), nullptr,
        handle)
COUNTED(ssize_t, pwrite, (int handle, const void* data, size_t size, off_t offset), (handle, data, size, offset),
        nullptr, handle)
COUNTED(ssize_t, pwrite64, (int handle, const void* data, size_t size, off64_t offset),
        (handle, data, size, offset), nullptr, handle)
COUNTED(int, rename, (const char* from, const char* to), (from, to), from, -1)
COUNTED(int, renameat, (int from_folder, const char* from, int to_folder, const char* to),
        (from_folder, from, to_folder, to), from, -1)
COUNTED(int, renameat2, (int from_folder, const char* from, int to_folder, const char* to, unsigned flags),
        (from_folder, from, to_folder, to, flags), from, -1)
COUNTED(int, unlink, (const char* path), (path), path, -1)
COUNTED(int, unlinkat, (int folder, const char* path, int flags), (folder, path, flags), path, -1)
COUNTED(int, remove, (const char* path), (path), path, -1)
COUNTED(int, rmdir, (const char* path), (path), path, -1)
COUNTED(int, mkdir, (const char* path, mode_t mode), (path, mode), path, -1)
COUNTED(int, mkdirat, (int folder, const char* path, mode_t mode), (folder, path, mode), path, -1)
COUNTED(int, link, (const char* from, const char* to), (from, to), to, -1)
COUNTED(int, linkat, (int from_folder, const char* from, int to_folder, const char* to, int flags),
        (from_folder, from, to_folder, to, flags), to, -1)
COUNTED(int, chmod, (const char* path, mode_t mode), (path, mode), path, -1)
COUNTED(int, fchmod, (int handle, mode_t mode), (handle, mode), nullptr, handle)
COUNTED(int, fchmodat, (int folder, const char* path, mode_t mode, int flags), (folder, path, mode, flags), path,
        -1)
COUNTED(int, ftruncate, (int handle, off_t size), (handle, size), nullptr, handle)
COUNTED(int, ftruncate64, (int handle, off64_t size), (handle, size), nullptr, handle)
COUNTED(int, fsync, (int handle), (handle), nullptr, handle)
COUNTED(int, fdatasync, (int handle), (handle), nullptr, handle)
COUNTED(int, syncfs, (int handle), (handle), nullptr, handle)
COUNTED(ssize_t, copy_file_range, (int from, off64_t* from_offset, int to, off64_t* to_offset, size_t size,
                                   unsigned flags), (from, from_offset, to, to_offset, size, flags), nullptr, to)
COUNTED(ssize_t, sendfile, (int to, int from, off_t* offset, size_t count), (to, from, offset, count), nullptr, to)
COUNTED(ssize_t, sendfile64, (int to, int from, off64_t* offset, size_t count), (to, from, offset, count), nullptr,
        to)
