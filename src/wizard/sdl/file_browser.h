// The in-window file and folder browser's model: where it is, what it lists and what the user chose.
// Steam Deck Game Mode has no system file chooser, so the view draws this one itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wizard/wizard.h"

namespace tessavon::setup::sdl_view {

struct BrowserEntry {
    enum class Kind { parent, folder, file };
    Kind kind = Kind::folder;
    std::string name;  // UTF-8 as shown; ".." for the parent
    std::filesystem::path path;
    friend bool operator==(const BrowserEntry&, const BrowserEntry&) = default;
};

// A place to jump to: the home folder, the file system and the mounted drives.
struct BrowserPlace {
    std::string label;
    std::filesystem::path path;
    friend bool operator==(const BrowserPlace&, const BrowserPlace&) = default;
};

// Home, the file system root, then every drive mounted under the mount folders (removable drives appear as
// /run/media/<user>/<label> on SteamOS and most desktops, /media/<user>/<label> on Debian and Ubuntu).
std::vector<BrowserPlace> browser_places(const std::filesystem::path& home,
                                         const std::vector<std::filesystem::path>& mount_folders);

// True when a file name matches a picker pattern: "*.iso" by extension, whatever its case; "*.*" and "*" all.
bool matches_pattern(const std::string& name, const std::u16string& pattern);

class FileBrowser {
public:
    // Opens at the request's start: a folder, the folder of a file (which is then selected), the nearest
    // existing parent of a path that does not exist, else `home`.
    FileBrowser(BrowseRequest request, const std::filesystem::path& home);

    const BrowseRequest& request() const { return request_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The parent first (unless at the root), then folders, then (when picking a file) the files that match the
    // current filter; names in alphabetical order ignoring case, hidden entries (dot names) only when shown.
    const std::vector<BrowserEntry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    // Why the last folder could not be listed ("Cannot open folder " + path), else empty.
    const std::string& error() const { return error_; }
    std::size_t filter() const { return filter_; }
    bool hidden_shown() const { return show_hidden_; }

    void select(int index);
    void move_selection(int delta);
    void set_filter(std::size_t index);
    void open_folder(const std::filesystem::path& folder);
    void open_parent();
    // Lists the open folder again with or without its hidden entries, keeping the selected one where it can.
    void show_hidden(bool shown);
    // Makes the folder `name` (one name, not a path) in the open folder and selects it; false, with the error
    // set ("Cannot create folder " + path + ": " + why), when it cannot.
    bool create_folder(const std::string& name);

    // Enter on the selected entry: a folder opens (nothing is chosen), a file is chosen.
    std::optional<std::filesystem::path> activate_selected();
    // The "Select" button: picking a folder, the selected folder (or the open one when the parent or nothing is
    // selected); picking a file, the selected file.
    std::optional<std::filesystem::path> choose();
    // A typed path (relative to the open folder, "~" for home): an existing folder opens (and, picking a folder, nothing more), an existing file is chosen
    // when picking files; anything else leaves the browser where it is with an error.
    std::optional<std::filesystem::path> enter_path(const std::string& typed);

private:
    void list();

    BrowseRequest request_;
    std::filesystem::path home_;
    std::filesystem::path folder_;
    std::vector<BrowserEntry> entries_;
    int selected_ = -1;
    std::size_t filter_ = 0;
    bool show_hidden_ = false;
    std::string error_;
};

}  // namespace tessavon::setup::sdl_view
