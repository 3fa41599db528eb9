// Child processes through posix_spawn, with a non-blocking output pipe and a pidfd to wait on.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "core/error.h"

extern char** environ;

namespace tessavon::setup::platform {
namespace {

// Owns one descriptor, so every early failure of a start closes what was opened.
class Descriptor {
public:
    explicit Descriptor(int value = -1) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) ::close(value_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return value_; }
    int release() { return std::exchange(value_, -1); }

private:
    int value_;
};

class SpawnActions {
public:
    explicit SpawnActions(const std::string& message) {
        require(::posix_spawn_file_actions_init(&actions_) == 0, message);
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    explicit SpawnAttributes(const std::string& message) {
        require(::posix_spawnattr_init(&attributes_) == 0, message);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// A child must not inherit our blocked or ignored signals: it would not die of a broken pipe, for one.
void reset_signals(posix_spawnattr_t* attributes, const std::string& message) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    require(::posix_spawnattr_setsigmask(attributes, &none) == 0 &&
                ::posix_spawnattr_setsigdefault(attributes, &all) == 0 &&
                ::posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0,
            message);
}

// Bounds one collection, so a child that writes without pause cannot keep the caller from its other duties.
constexpr std::size_t max_bytes_per_collection = 1 << 20;

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_folder, const ChildStartMessages& messages) {
    int ends[2];
    require(::pipe2(ends, O_CLOEXEC) == 0, messages.output_pipe);
    Descriptor read_end(ends[0]);
    Descriptor write_end(ends[1]);
    require(::fcntl(read_end.get(), F_SETFL, O_NONBLOCK) == 0, messages.output_pipe);

    Descriptor null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    require(null_input.get() >= 0, messages.input);

    SpawnActions actions(messages.setup);
    SpawnAttributes attributes(messages.setup);
    reset_signals(attributes.get(), messages.setup);
    require(::posix_spawn_file_actions_adddup2(actions.get(), null_input.get(), STDIN_FILENO) == 0 &&
                ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO) == 0 &&
                ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDERR_FILENO) == 0 &&
                ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) == 0,
            messages.handles);
    if (!working_folder.empty()) {
        require(::posix_spawn_file_actions_addchdir_np(actions.get(), working_folder.c_str()) == 0, messages.setup);
    }

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    require(::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ) == 0,
            messages.start);
    id_ = pid;
    output_ = read_end.release();
    // Called directly: this C library's pidfd header lacks C linkage. Without pidfds (kernels before 5.3) the
    // waits fall back to polling.
    exit_watch_ = ::syscall(SYS_pidfd_open, pid, 0);
}

ChildProcess::~ChildProcess() {
    if (!ended_) {
        kill();
        reap(true);
    }
    if (output_ >= 0) ::close(static_cast<int>(output_));
    if (exit_watch_ >= 0) ::close(static_cast<int>(exit_watch_));
}

void ChildProcess::collect_output(std::string& output, std::size_t limit) {
    char piece[4096];
    std::size_t taken = 0;
    while (taken < max_bytes_per_collection) {
        ssize_t count = ::read(static_cast<int>(output_), piece, sizeof piece);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;  // empty for now, closed, or failing: done either way
        taken += static_cast<std::size_t>(count);
        std::size_t room = limit > output.size() ? limit - output.size() : 0;
        output.append(piece, std::min(room, static_cast<std::size_t>(count)));
    }
}

bool ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (ended_) return true;
    if (exit_watch_ >= 0) {
        pollfd watch{static_cast<int>(exit_watch_), POLLIN, 0};
        ::poll(&watch, 1,
               static_cast<int>(timeout.count()));  // an interrupted wait just ends early
        return reap(false);
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::wait_for_exit() {
    if (!ended_) reap(true);
}

void ChildProcess::kill() {
    // Not reaped yet, so the id still names our child.
    if (!ended_) ::kill(id_, SIGKILL);
}

bool ChildProcess::reap(bool block) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(id_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    ended_ = true;
    if (result < 0) {
        exit_code_ = 255;  // reaped by someone else: the status is lost, so it counts as a failure
    } else if (WIFSIGNALED(status)) {
        exit_code_ = 128 + static_cast<std::uint32_t>(WTERMSIG(status));
    } else {
        exit_code_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    return true;
}

void end_with_parent() {
    const pid_t parent = ::getppid();
    // The signal comes when the thread that started us ends; ours wait for their child before they end.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(2);
    // Ended before we read its id: our output pipe, whose reader only the parent held, has no reader left.
    pollfd output{STDOUT_FILENO, 0, 0};
    if (::poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0) ::_exit(2);
}

}  // namespace tessavon::setup::platform
