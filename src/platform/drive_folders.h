// The top folders of the drives the user can reach: memory cards and USB drives above all.
#pragma once

#include <filesystem>
#include <vector>

namespace tessavon::setup::platform {

// Linux: each folder under /run/media/<user>/ and /media/<user>/, and each other folder directly under
// /run/media/ and /media/ (where systems mount drives without a user folder); Windows: the root of each fixed and
// removable drive. In that order, only folders that exist.
std::vector<std::filesystem::path> drive_folders();

}  // namespace tessavon::setup::platform
