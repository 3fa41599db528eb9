// Symbolic links, junctions and every other kind of reparse point, as the file system marks them.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// True when the path exists and is a reparse point: its attributes (GetFileAttributesW) carry
// FILE_ATTRIBUTE_REPARSE_POINT on Windows, it is a symbolic link (lstat) here. A path that cannot be queried is not.
bool is_reparse_point(const std::filesystem::path& path);

}  // namespace tessavon::setup::platform
