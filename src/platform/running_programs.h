// Whether a program is running for anyone on this computer.
#pragma once

#include <string>

namespace tessavon::setup::platform {

// True when a process runs the program named `name` (its file name, without ".exe" on Windows); false when none
// does or the process list cannot be read.
bool program_running(const std::string& name);

}  // namespace tessavon::setup::platform
