// Rules for relative paths taken from data before anything is created under an installation folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "platform/file_identity.h"

namespace tessavon::setup {

// A harmless relative path, valid on Windows, with "/" as the one separator.
std::filesystem::path safe_installed_path(std::string_view text);

// `base` joined with the safe path; no existing component below `base` may be a link.
std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text);

// The same, with the identity of the regular file found there (nothing for anything else or nothing at all), from
// the look that tells it is no link.
std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text,
                                     std::optional<platform::FileIdentity>& identity);

// How long the folder part of the path's text is, up to its last separator; npos when it has none. Cheaper than
// taking the path apart where only the folder's text is compared.
std::size_t folder_text_length(const std::filesystem::path& path);

// The folders that one pass over many files has found to be no link, so that the pass looks at each folder on the
// way once, not once for every file in it. Each thread of a pass keeps its own.
class CheckedFolders {
public:
    using Text = std::filesystem::path::string_type;
    // A folder by its path's text.
    bool contains(const Text& folder) const { return last_ == folder || folders_.contains(folder); }
    void add(const Text& folder) {
        folders_.insert(folder);
        last_ = folder;
    }

private:
    std::unordered_set<Text> folders_;
    Text last_;  // most files of a pass follow one another in their folder
};

// installed_path in such a pass: the folders on the way are looked at only where `checked` has not seen them yet.
std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text, CheckedFolders& checked);
std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text,
                                     std::optional<platform::FileIdentity>& identity, CheckedFolders& checked);

// On this platform the reparse points are symbolic links; a missing path is not one.
bool is_reparse_point(const std::filesystem::path& path);

// Whether anything stands at the path, a link counted as itself (even one that leads nowhere), never followed.
bool path_exists(const std::filesystem::path& path);

void refuse_links_in_tree(const std::filesystem::path& folder);

}  // namespace tessavon::setup
