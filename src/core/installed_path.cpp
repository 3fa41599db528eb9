// Installed path rules: no escape from the folder, no Windows device names, no links on the way.
#include "core/installed_path.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "platform/folder_listing.h"
#include "platform/reparse_point.h"

namespace tessavon::setup {
namespace {

// Turns a slash-separated UTF-8 name into a path below a base folder, and throws SetupError when
// the name breaks a rule or a link lies on the way. The text rules run first, without touching the
// disk; then the folders below the base are looked at from the top down, and the last component at
// the end. The base itself is not looked at. Overloads can also report the last component's file
// identity, or take a CheckedFolders that lets later names in the same folder skip the walk. A
// separate walk refuses links in a whole existing tree.
bool has_forbidden_byte(std::string_view text) {
    for (char c : text) {
        // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would
        // pass for control characters without this cast.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20) return true;
        switch (c) {
            // The component checks split at "/" only, so a backslash, a separator on Windows,
            // could hide a ".." from them; a colon could bring in a drive letter or a stream name.
            case '\\': case ':': case '<': case '>': case '"': case '|': case '?': case '*':
                return true;
            default:
                break;
        }
    }
    return false;
}

// Windows reserves a device name whatever its extension, so only the text before the first dot
// counts: "aux.tar.gz" is tested as "AUX" and refused. "com1" is refused too, while "COM0" and
// "COM10" pass.
bool is_reserved_stem(std::string_view component) {
    std::string stem(component.substr(0, component.find('.')));
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

// Runs of "/" inside the name collapse, so "data//a.txt" becomes "data/a.txt", but "data/" fails
// because the component after its last slash is empty. A returned path therefore has at least one
// component, which the walks below rely on.
std::filesystem::path safe_installed_path(std::string_view text) {
    require(!text.empty() && !has_forbidden_byte(text), "Unsafe installed filename");
    require(is_valid_utf8(text), "Invalid UTF-8 text");
    require(text.front() != '/', "Absolute installed filename");
    // The components are checked here and the path is formed once from them, with one separator between two.
    std::string joined;
    joined.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        std::string_view component = text.substr(start, slash == std::string_view::npos ? text.npos : slash - start);
        // Windows drops trailing dots and spaces, so "a." and "a" would name the same file there.
        require(!component.empty() && component != "." && component != ".." && component.back() != '.' &&
                    component.back() != ' ',
                "Unsafe installed path component");
        require(!is_reserved_stem(component), "Reserved Windows installed filename");
        if (!joined.empty()) joined.push_back('/');
        joined.append(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
        while (start < text.size() && text[start] == '/') ++start;  // runs of "/" are one separator
    }
    std::filesystem::path result = utf8_to_path(joined);
    result.make_preferred();
    return result;
}

namespace {

// The folders of the safe `relative` path below `base` are looked at one by one; the last component is left to the
// caller.
std::filesystem::path walked_to_last(const std::filesystem::path& base, const std::filesystem::path& relative) {
    std::filesystem::path result = base;
    const auto last = std::prev(relative.end());
    for (auto component = relative.begin(); component != last; ++component) {
        result /= *component;
        // Each prefix is tested before the next one is formed: for "a/b/c.txt" that is base/a,
        // then base/a/b.
        require(!is_reparse_point(result), "Installed path contains a symbolic link or junction");
    }
    result /= *last;
    return result;
}

// The last component's look, which tells it is no link, gives the identity of the regular file found there.
std::filesystem::path looked_at_last(std::filesystem::path result, std::optional<platform::FileIdentity>& identity) {
    const platform::PathLook look = platform::look_at(result);
    require(!look.link, "Installed path contains a symbolic link or junction");
    // Set only after the link check, so a refusal leaves the caller's value as it was.
    identity = look.regular;
    return result;
}

}  // namespace

std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text) {
    std::filesystem::path result = walked_to_last(base, safe_installed_path(text));
    require(!is_reparse_point(result), "Installed path contains a symbolic link or junction");
    return result;
}

std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text,
                                     std::optional<platform::FileIdentity>& identity) {
    return looked_at_last(walked_to_last(base, safe_installed_path(text)), identity);
}

namespace {

// The path's folders looked at unless `checked` has seen the last of them; the last component is left to the caller.
std::filesystem::path checked_to_last(const std::filesystem::path& base, std::string_view text,
                                      CheckedFolders& checked) {
    const std::filesystem::path relative = safe_installed_path(text);
    std::filesystem::path result = base / relative;
    using Text = CheckedFolders::Text;
    // The key is the folder's native text without the last separator: "/g/data/a.txt" gives
    // "/g/data".
    const std::size_t cut = folder_text_length(result);
    const Text folder = cut == Text::npos ? Text() : result.native().substr(0, cut);
    if (!checked.contains(folder)) {
        walked_to_last(base, relative);
        // Reached only when the walk did not throw, so a folder behind a link is never recorded.
        checked.add(folder);
    }
    return result;
}

}  // namespace

std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text,
                                     CheckedFolders& checked) {
    std::filesystem::path result = checked_to_last(base, text, checked);
    // Looked at for every name, since `checked` covers only the folders above it.
    require(!is_reparse_point(result), "Installed path contains a symbolic link or junction");
    return result;
}

std::filesystem::path installed_path(const std::filesystem::path& base, std::string_view text,
                                     std::optional<platform::FileIdentity>& identity, CheckedFolders& checked) {
    return looked_at_last(checked_to_last(base, text, checked), identity);
}

// On Windows both slashes count as separators; elsewhere the two tests are the same. "/a" gives 0,
// which differs from npos, the answer for text without a separator.
std::size_t folder_text_length(const std::filesystem::path& path) {
    const auto& text = path.native();
    for (std::size_t i = text.size(); i > 0; --i) {
        if (text[i - 1] == '/' || text[i - 1] == std::filesystem::path::preferred_separator) return i - 1;
    }
    return std::filesystem::path::string_type::npos;
}

bool is_reparse_point(const std::filesystem::path& path) {
    return platform::is_reparse_point(path);
}

// The link itself is asked about, not its target, so a dangling link counts as present.
bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void refuse_links_in_tree(const std::filesystem::path& folder) {
    // The link's own status: a dangling link still counts as present and is refused below.
    std::error_code error;
    auto status = std::filesystem::symlink_status(folder, error);
    // Tested ahead of `error`, which the library may set for a missing path as well; a folder that
    // is not there has nothing to refuse.
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (error) throw std::filesystem::filesystem_error("exists", folder, error);
    require(!is_reparse_point(folder), "Installation contains a symbolic link or junction");
    // A list of folders still to read replaces recursion, so deep trees do not use up the call
    // stack.
    std::vector<std::filesystem::path> unread{folder};
    while (!unread.empty()) {
        const std::filesystem::path current = std::move(unread.back());
        unread.pop_back();
        for (const platform::FolderEntry& entry : platform::folder_entries(current)) {
            // Checked before the entry can be queued, so a link to a folder never leads the walk
            // out of the tree or round in a circle.
            require(!entry.is_link, "Installation contains a symbolic link or junction");
            if (entry.is_folder) unread.push_back(entry.path);
        }
    }
}

}  // namespace tessavon::setup
