// Removing an installation: exactly what its manifests say setup made, and nothing of the player's.
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/report.h"

namespace tessavon::setup {

// Removes the installation in `folder`: every owned file still as setup wrote it (a changed one too with `force`,
// else it is kept and listed), the shortcuts and entries its metadata lists that still start it, the folders that
// become empty, and last the two manifests. Returns {"destination", "removed_files", "removed_shortcuts", "kept",
// "stayed", "warnings"}. A folder that is not an installation of this setup is refused before anything changes.
Json perform_uninstall(const std::filesystem::path& folder, bool force, const Report& report);

}  // namespace tessavon::setup
