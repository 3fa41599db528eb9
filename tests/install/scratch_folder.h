// Temporary folders for the installation tests, and a snapshot of a whole tree to compare before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace tessavon::setup::testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    // The temporary folder is made canonical first, so links in the system's own path are
    // resolved. Tests can then compare paths built from this folder as plain text.
    ScratchFolder() {
        std::random_device random;
        std::filesystem::path base = std::filesystem::canonical(std::filesystem::temp_directory_path());
        for (;;) {
            path_ = base / ("tessavon-test-" + std::to_string(random()) + std::to_string(random()));
            // False means a folder of that name already exists, so the loop draws two new numbers.
            // Another failure, such as a missing base folder, throws and ends the loop.
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // A folder that cannot be opened yields the end iterator, which skips the loop.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            // Permission changes follow links, so a link is skipped to leave its target alone. A
            // folder gets its owner bits here before the increment opens it, so even one a test
            // made unreadable can be entered and emptied.
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, while the first owner may still be using
    // it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

inline void put_file(const std::filesystem::path& path, const std::string& content,
                     std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    // Set after writing, because a truncated file keeps its old mode and a new one depends on the
    // process's umask. Replacing the bits makes the result exactly `perms`.
    std::filesystem::permissions(path, perms);
}

// Reads in binary so the bytes come back unchanged. A missing file gives an empty string, just
// like an empty one.
inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Kind, permission bits and content of every entry below a folder, keyed by relative path.
struct TreeEntry {
    std::filesystem::file_type kind;
    std::filesystem::perms perms;
    std::string content;  // file bytes, or a link's target
    // Comparing two snapshots comes down to this: same names, and for each name the same kind,
    // mode and content. Timestamps are not part of it.
    bool operator==(const TreeEntry&) const = default;
};

using TreeSnapshot = std::map<std::string, TreeEntry>;

// The root itself gets no entry. Keys look like "data/a.wav", so snapshots of different roots can
// be compared too.
inline TreeSnapshot snapshot_tree(const std::filesystem::path& root) {
    TreeSnapshot tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Looks at the link itself. With the plain status a link would be recorded as whatever it
        // points to.
        std::filesystem::file_status status = it->symlink_status();
        TreeEntry entry{status.type(), status.permissions(), {}};
        if (status.type() == std::filesystem::file_type::regular) entry.content = file_text(it->path());
        if (status.type() == std::filesystem::file_type::symlink) {
            entry.content = std::filesystem::read_symlink(it->path()).string();
        }
        tree.emplace(std::filesystem::relative(it->path(), root).string(), entry);
    }
    return tree;
}

// The map is sorted, so two listings line up for reading. Modes are printed in decimal: 0600
// appears as 384. Content is shown by size alone, so entries of equal length but different bytes
// look the same here.
inline std::string describe(const TreeSnapshot& tree) {
    std::string text;
    for (const auto& [name, entry] : tree) {
        text += name + " kind " + std::to_string(static_cast<int>(entry.kind)) + " perms " +
                std::to_string(static_cast<int>(entry.perms)) + " bytes " + std::to_string(entry.content.size()) + "\n";
    }
    return text;
}

// Runs `body` and returns the message of the exception of type E it throws; fails the test otherwise.
template <typename E, typename Body>
std::string thrown_message(Body body) {
    try {
        body();
    } catch (const E& error) {
        // This handler has to precede the general one, which would otherwise catch E as well when
        // E derives from std::exception.
        return error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected exception: " << error.what();
        return {};
    }
    // Records the failure without stopping the test. The empty string returned then normally fails
    // the caller's comparison too.
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

}  // namespace tessavon::setup::testing_support
