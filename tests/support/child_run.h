// Runs the real tessavon-setup or a tool as a child process to its end, keeping its exit code and output.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tessavon::setup::testing_support {

struct ChildRun {
    std::uint32_t exit_code;
    std::string output;  // standard output and error together
};

// `options` are the arguments after the program's own name.
inline ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& options,
                          const std::filesystem::path& working_folder) {
    std::vector<std::string> arguments = {program.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    platform::ChildProcess child(program, arguments, working_folder);
    std::string output;
    while (!child.wait_for_exit(std::chrono::milliseconds(50))) child.collect_output(output, 1 << 20);
    child.collect_output(output, 1 << 20);
    return {child.exit_code(), output};
}

}  // namespace tessavon::setup::testing_support
