// Which mounted file system a folder lies on, for telling the user where free space was measured.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// The folder at which the file system holding the existing `folder` is mounted ("/", "/run/media/deck/SD", ...);
// `folder` itself when it cannot be examined. Only POSIX systems have it: on Windows a path's root is its drive.
std::filesystem::path mount_point(const std::filesystem::path& folder);

}  // namespace tessavon::setup::platform
