// A child process whose standard output and error come back to us through one pipe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessavon::setup::platform {

// The caller's words for each step of starting a child that can fail.
struct ChildStartMessages {
    std::string output_pipe = "Cannot create child output pipe";
    std::string input = "Cannot open child input";
    std::string setup = "Cannot prepare child process";
    std::string handles = "Cannot limit child handles";
    std::string start = "Cannot start child process";
};

// One argument of a Windows command line, quoted so that CommandLineToArgvW gives it back unchanged: always in
// double quotes, backslashes doubled only before a double quote or the closing quote.
std::u16string quote_argument(std::u16string_view text);

// Standard input is the null device, standard output and error are one pipe read by the parent,
// and no other descriptor of the parent reaches the child, whichever thread opened it.
class ChildProcess {
public:
    // `arguments` holds the program name first; the child starts in `working_folder` with our environment. (On
    // Windows a folder too long to be a current folder is given by its short name, or the child starts in ours.)
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& working_folder, const ChildStartMessages& messages = {});
    // A child still running is killed and reaped, so no process outlives its owner.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int id() const { return id_; }

    // Reads what the pipe holds now without blocking; keeps `output` at most `limit` bytes and drops the rest.
    void collect_output(std::string& output, std::size_t limit);

    // True once the child has ended, waiting at most `timeout` for it.
    bool wait_for_exit(std::chrono::milliseconds timeout);
    void wait_for_exit();

    // Ends the child at once; it is reaped by the next wait.
    void kill();

    // Once ended: its exit code, or 128 + N when signal N ended it.
    std::uint32_t exit_code() const { return exit_code_; }

private:
    bool reap(bool block);

    // Descriptors here, handles on Windows (where the process handle is the exit watch).
    int id_ = -1;
    std::intptr_t output_ = -1;
    std::intptr_t exit_watch_ = -1;
    bool ended_ = false;
    std::uint32_t exit_code_ = 0;
};

// Called first by a child that must not outlive the process that started it (a movie worker): it is killed when
// that process ends. A parent that ended before this call is noticed too (the child has been handed to another
// process, or the pipe its output goes to has lost its reader), and the child exits at once with code 2.
void end_with_parent();

}  // namespace tessavon::setup::platform
