// A detached start: fork, a new session, fork again and exec, so the game is nobody's child and no zombie is
// left; a close-on-exec pipe brings an exec failure back.
#include "platform/program_launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "platform/system_error_text.h"

namespace tessavon::setup::platform {
namespace {

// Only async-signal-safe calls from here on: setup has other threads.
[[noreturn]] void run_detached(const char* program, const char* folder, int report) {
    int code = 0;
    pid_t game = -1;
    if (::setsid() < 0 || (game = ::fork()) < 0) code = errno;
    if (game > 0) ::_exit(0);  // the middle process ends at once
    if (game < 0) {
        while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) code = errno;
    if (code == 0 && ::chdir(folder) != 0) code = errno;
    if (code == 0) {
        // Nothing of setup's stays open in the game.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        char* const arguments[] = {const_cast<char*>(program), nullptr};
        ::execv(program, arguments);
        code = errno;
    }
    while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

void launch_program(const std::filesystem::path& program, const std::filesystem::path& folder) {
    const std::string program_text = program.string();
    const std::string folder_text = folder.string();
    auto fail = [&](int code) {
        throw SetupError("Cannot start " + path_in_message(program) + ": " + system_error_text(code));
    };
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) fail(errno);
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        fail(code);
    }
    if (middle == 0) {
        ::close(report[0]);
        run_detached(program_text.c_str(), folder_text.c_str(), report[1]);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when the exec worked.
    int code = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof code) fail(code);
}

}  // namespace tessavon::setup::platform
