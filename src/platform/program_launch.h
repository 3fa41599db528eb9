// Starts a program that outlives setup: the installed game, from the wizard's end page.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// Starts `program` without arguments in `folder`, detached from setup (its own session, no pipes to setup,
// not waited for). Fails with "Cannot start " + program + ": " + the system's text when it cannot be started.
void launch_program(const std::filesystem::path& program, const std::filesystem::path& folder);

}  // namespace tessavon::setup::platform
