// The entry of setup: one argument list in, one exit code out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace tessavon::setup {

// Chooses and runs one mode for the arguments (program path first); every failure becomes exit code 1.
int setup_main(const std::vector<std::string>& arguments);

// What a failure leaves behind: the worker's line on standard error, the failure report, the
// message for a user who is not in a silent mode, and for one who asked for --progress the
// message's line on standard error. Returns the exit code 1.
int report_failure(const CommandLine& command_line, std::string_view message);

}  // namespace tessavon::setup
