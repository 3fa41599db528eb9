// A snapshot of a whole tree, to compare a folder before and after, and links that show files left alone.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/scratch_folder.h"

namespace tessavon::setup::testing_support {

// Kind, permission bits and content of every entry below a folder, keyed by relative path.
struct TreeEntry {
    std::filesystem::file_type kind;
    std::filesystem::perms perms;
    std::string content;  // file bytes, or a link's target
    bool operator==(const TreeEntry&) const = default;
};

using TreeSnapshot = std::map<std::string, TreeEntry>;

inline TreeSnapshot snapshot_tree(const std::filesystem::path& root) {
    TreeSnapshot tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::filesystem::file_status status = it->symlink_status();
        TreeEntry entry{status.type(), status.permissions(), {}};
        if (status.type() == std::filesystem::file_type::regular) entry.content = file_text(it->path());
        if (status.type() == std::filesystem::file_type::symlink) {
            entry.content = std::filesystem::read_symlink(it->path()).string();
        }
        // Lexically: relative() would follow a link to what it names and file it under that name.
        tree.emplace(it->path().lexically_relative(root).string(), entry);
    }
    return tree;
}

inline std::string describe(const TreeSnapshot& tree) {
    std::string text;
    for (const auto& [name, entry] : tree) {
        text += name + " kind " + std::to_string(static_cast<int>(entry.kind)) + " perms " +
                std::to_string(static_cast<int>(entry.perms)) + " bytes " + std::to_string(entry.content.size()) + "\n";
    }
    return text;
}

// Hard-links every file below `root` at the same relative path under `links` and returns each file's write time, so
// that a later run can be shown to have left the files themselves alone.
inline std::map<std::filesystem::path, std::filesystem::file_time_type> link_every_file(
    const std::filesystem::path& root, const std::filesystem::path& links) {
    std::map<std::filesystem::path, std::filesystem::file_time_type> times;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::filesystem::path relative = entry.path().lexically_relative(root);
        std::filesystem::create_directories((links / relative).parent_path());
        std::filesystem::create_hard_link(entry.path(), links / relative);
        times[relative] = std::filesystem::last_write_time(entry.path());
    }
    return times;
}

}  // namespace tessavon::setup::testing_support
