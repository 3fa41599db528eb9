// The entries of one folder, read through the system's own calls: the C runtime's folder reading under the
// standard library takes no path longer than 259 characters on Windows.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace tessavon::setup::platform {

struct FolderEntry {
    std::filesystem::path path;  // the folder joined with the entry's name
    bool is_folder = false;      // a folder itself, not a link or junction to one
    bool is_link = false;        // a symbolic link, junction or other reparse point, as is_reparse_point tells
};

// Every entry of `folder` but "." and "..", in no set order; a folder that cannot be read sets `error` and gives
// nothing.
std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder, std::error_code& error);

// The same, failing with the standard file-system error for "directory iterator".
inline std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<FolderEntry> entries = folder_entries(folder, error);
    if (error) throw std::filesystem::filesystem_error("directory iterator", folder, error);
    return entries;
}

}  // namespace tessavon::setup::platform
