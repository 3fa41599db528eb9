// Forcing written data out of the caches onto the storage device.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// Flushes a file's data and metadata; a failure fails with "Cannot flush " + path + ": " + system text.
void flush_file(const std::filesystem::path& path);

// Flushes a folder's entries (names created, renamed or removed in it), with the same failure message.
void flush_folder(const std::filesystem::path& path);

// Flushes everything written to the file system that holds `path`, with the same failure message.
void flush_file_system(const std::filesystem::path& path);

}  // namespace tessavon::setup::platform
