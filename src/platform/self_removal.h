// Removing the running program's own file, as an uninstaller run from the installation must at its end.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// Removes `program` (the running executable) and then `folder` when it is empty. Linux removes a running program's
// file at once; Windows keeps it while it runs, so a detached command interpreter removes both a moment after this
// process has ended. False when that could not be arranged.
bool remove_running_program(const std::filesystem::path& program, const std::filesystem::path& folder);

}  // namespace tessavon::setup::platform
