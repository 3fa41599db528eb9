// Temporary folders for the tests, removed with everything in them, and small file reads and writes in them.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/folder_listing.h"

namespace tessavon::setup::testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        std::filesystem::path base = std::filesystem::canonical(std::filesystem::temp_directory_path());
        for (;;) {
            path_ = base / ("tessavon-test-" + std::to_string(random()) + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~ScratchFolder() { remove_tree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    // Through the platform's folder reading, since the standard library's cannot read deep folders on Windows;
    // what a test made unwritable or unreadable is opened up on the way.
    static void remove_tree(const std::filesystem::path& folder) {
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        for (const platform::FolderEntry& entry : platform::folder_entries(folder, ignored)) {
            if (entry.is_folder) {
                remove_tree(entry.path);
                continue;
            }
            if (!std::filesystem::is_symlink(std::filesystem::symlink_status(entry.path, ignored)))
                std::filesystem::permissions(entry.path, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            std::filesystem::remove(entry.path, ignored);
        }
        std::filesystem::remove(folder, ignored);
    }

    std::filesystem::path path_;
};

inline void put_file(const std::filesystem::path& path, const std::string& content,
                     std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written before
    // the permissions change, even to read-only.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::permissions(path, perms);
}

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace tessavon::setup::testing_support
