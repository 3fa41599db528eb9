// Whole-file reading and writing with the system's size limit and messages.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/bytes.h"
#include "core/json.h"

namespace tessavon::setup {

inline constexpr std::uint64_t max_file_read_bytes = 2147483648ULL;

// The whole content of a file of at most 2 GiB, in one allocation and one read.
Bytes read_file(const std::filesystem::path& path);

Json read_json_file(const std::filesystem::path& path);

// Creates a folder with its missing parents, as std::filesystem::create_directories does, except that a folder on
// a root that does not exist (a drive letter without a drive) fails as not found; the library's walk up would
// never end there, and it reports a name too long.
void create_folders(const std::filesystem::path& folder);

// Creates the missing parent folders, then truncates and writes the file.
void write_file(const std::filesystem::path& path, ByteView bytes);
void write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tessavon::setup
