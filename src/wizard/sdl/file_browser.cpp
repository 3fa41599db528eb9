// Listing folders for the browser: only what the user may pick, in a stable order.
#include "wizard/sdl/file_browser.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace tessavon::setup::sdl_view {
namespace fs = std::filesystem;
namespace {

// Keeps one open folder and a sorted list of its entries, and answers each user action either with
// a chosen path or by opening another folder. open_folder() normalises the path and calls list(),
// which rebuilds the entries and resets both the selection and the error; methods that want to
// keep a selection therefore find it again by path afterwards. File system problems end up in the
// error text or as a plain "no", since the calls used here report through error codes instead of
// exceptions.
std::string lower(std::string text) {
    // Taking the byte as unsigned char matters: std::tolower is undefined for negative values,
    // which the bytes of non-ASCII UTF-8 names would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Follows symbolic links, so a link to a folder counts as one. A path that is missing or cannot be
// examined gives false.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Leaves out names starting with a dot. A folder that is missing or cannot be read gives an empty
// list, and an error on the way keeps what was found until then.
std::vector<fs::path> child_folders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (is_folder(it->path()) && it->path().filename().string().rfind('.', 0) != 0)
            folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::string display_name(const fs::path& path) { return replace_invalid_utf8(path.filename().string()); }

}  // namespace

// With the home /home/ann and the mount folder /media, a drive at /media/ann/USB is listed as
// "USB" rather than as "ann", while /media/data is listed as "data". The root entry is always
// there, so the list is never empty.
std::vector<BrowserPlace> browser_places(const fs::path& home, const std::vector<fs::path>& mount_folders) {
    std::vector<BrowserPlace> places;
    if (!home.empty() && is_folder(home)) places.push_back({"Home", home});
    places.push_back({"File system", "/"});
    const std::string user = home.filename().string();
    for (const fs::path& mounts : mount_folders) {
        for (const fs::path& child : child_folders(mounts)) {
            // A folder named after the user holds that user's drives.
            if (!user.empty() && child.filename() == user) {
                for (const fs::path& drive : child_folders(child)) places.push_back({display_name(drive), drive});
            } else {
                places.push_back({display_name(child), child});
            }
        }
    }
    return places;
}

bool matches_pattern(const std::string& name, const std::u16string& pattern) {
    const std::string text = utf16_to_utf8(pattern);
    if (text == "*" || text == "*.*" || text.empty()) return true;
    // The dot stays in the suffix and the name must be longer than it: "*.zip" accepts "Game.ZIP"
    // but neither "gamezip" nor ".zip".
    if (text.rfind("*.", 0) == 0) {
        const std::string suffix = lower(text.substr(1));
        const std::string lowered = lower(name);
        return lowered.size() > suffix.size() && lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    // A pattern without a leading "*." is a complete file name, compared without regard to ASCII
    // case.
    return lower(name) == lower(text);
}

FileBrowser::FileBrowser(BrowseRequest request, const fs::path& home) : request_(std::move(request)), home_(home) {
    fs::path start = request_.start;
    fs::path selected_file;
    if (!start.empty() && is_file(start)) {
        selected_file = start;
        start = start.parent_path();
    }
    // The nearest folder that exists.
    while (!start.empty() && !is_folder(start)) {
        fs::path parent = start.parent_path();
        // The parent of the root is the root itself, so without this check the loop might never
        // end.
        if (parent == start) break;
        start = parent;
    }
    // A relative start such as "games/old" may run out of parents and become empty, or exist only
    // relative to the working directory; both cases fall back to the home folder, or to the root
    // without one.
    if (start.empty() || !is_folder(start) || start.is_relative()) start = home.empty() ? fs::path("/") : home;
    open_folder(start);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Replaces the first-row selection made by list(). A start file that is hidden, filtered
        // out or not listed in a folder request matches nothing, and the first row stays selected.
        if (!selected_file.empty() && entries_[i].path == selected_file) selected_ = static_cast<int>(i);
    }
}

void FileBrowser::list() {
    entries_.clear();
    error_.clear();
    // The root is its own parent and gets no ".." row. The row is added before the folder is read,
    // so there is a way back out of one that cannot be opened.
    if (folder_.has_parent_path() && folder_.parent_path() != folder_)
        entries_.push_back({BrowserEntry::Kind::parent, "..", folder_.parent_path()});
    std::vector<BrowserEntry> folders;
    std::vector<BrowserEntry> files;
    std::error_code error;
    fs::directory_iterator it(folder_, error);
    if (error) {
        error_ = "Cannot open folder " + replace_invalid_utf8(folder_.string()) + ": " + error.message();
    }
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || (name[0] == '.' && !show_hidden_)) continue;
        if (is_folder(it->path())) {
            folders.push_back({BrowserEntry::Kind::folder, replace_invalid_utf8(name), it->path()});
        } else if (!request_.folder && is_file(it->path())) {
            // Without filters every file is accepted.
            const std::u16string pattern = filter_ < request_.filters.size() ? request_.filters[filter_].pattern : u"*";
            // The pattern is tested against the name on disk; only the copy for display has its
            // invalid bytes replaced.
            if (matches_pattern(name, pattern))
                files.push_back({BrowserEntry::Kind::file, replace_invalid_utf8(name), it->path()});
        }
    }
    auto by_name = [](const BrowserEntry& a, const BrowserEntry& b) {
        std::string la = lower(a.name);
        std::string lb = lower(b.name);
        // Names that differ only in case fall back to byte order, so "README" comes before
        // "readme" every time, whatever order the directory returned them in.
        return la != lb ? la < lb : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    selected_ = entries_.empty() ? -1 : 0;
}

void FileBrowser::select(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) selected_ = index;
}

void FileBrowser::move_selection(int delta) {
    if (entries_.empty()) return;
    // Stops at both ends, so a page step also works near them: in 20 entries, 12 + 15 gives 19.
    selected_ = std::clamp(selected_ + delta, 0, static_cast<int>(entries_.size()) - 1);
}

void FileBrowser::set_filter(std::size_t index) {
    // Choosing the current filter again returns early, as list() would throw away the selection.
    if (index >= request_.filters.size() || index == filter_) return;
    filter_ = index;
    list();
}

// The argument may refer into entries_, as it does when choose() calls this, so it is copied into
// folder_ before list() clears the entries.
void FileBrowser::open_folder(const fs::path& folder) {
    fs::path previous = folder_;
    folder_ = folder.lexically_normal();
    // A trailing slash is dropped so that later path comparisons and parent_path() work:
    // /home/ann/ becomes /home/ann. The root has no file name either and is left as it is.
    if (folder_.has_filename() == false && folder_ != folder_.root_path()) folder_ = folder_.parent_path();
    list();
    // Coming back up, the folder we left stays selected.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind != BrowserEntry::Kind::parent && entries_[i].path == previous)
            selected_ = static_cast<int>(i);
    }
}

void FileBrowser::show_hidden(bool shown) {
    if (shown == show_hidden_) return;
    show_hidden_ = shown;
    const int index = selected_;
    // Remembered by path, because indices shift when hidden entries come or go. If the selected
    // entry itself becomes hidden, the first row is selected.
    const fs::path kept = index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(index)].path
                                                                                  : fs::path();
    list();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!kept.empty() && entries_[i].path == kept) selected_ = static_cast<int>(i);
    }
}

bool FileBrowser::create_folder(const std::string& name) {
    const fs::path leaf = utf8_to_path(name);
    const fs::path folder = folder_ / leaf;
    // A slash would put the folder somewhere other than directly in the open one, and "." and ".."
    // exist already.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        error_ = "Cannot create folder " + replace_invalid_utf8(folder.string()) + ": not a folder name";
        return false;
    }
    std::error_code error;
    // Returns false without an error code when the folder exists, hence the separate wording
    // below. The list is not rebuilt on failure, since list() would clear the message.
    if (!fs::create_directory(folder, error)) {
        error_ = "Cannot create folder " + replace_invalid_utf8(folder.string()) + ": " +
                 (error ? error.message() : std::string("it exists already"));
        return false;
    }
    // A new hidden folder is listed too, or it would seem not to be there.
    if (name[0] == '.') show_hidden_ = true;
    list();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].path == folder) selected_ = static_cast<int>(i);
    }
    return true;
}

void FileBrowser::open_parent() {
    if (folder_.has_parent_path() && folder_.parent_path() != folder_) open_folder(folder_.parent_path());
}

std::optional<fs::path> FileBrowser::activate_selected() {
    if (selected_ < 0 || selected_ >= static_cast<int>(entries_.size())) return std::nullopt;
    const BrowserEntry entry = entries_[static_cast<std::size_t>(selected_)];
    if (entry.kind == BrowserEntry::Kind::file) return entry.path;
    open_folder(entry.path);
    return std::nullopt;
}

// In a folder request a highlighted folder is the answer, but with ".." highlighted it is the open
// folder, not its parent. In a file request a highlighted folder or ".." is opened instead and
// nothing is chosen yet.
std::optional<fs::path> FileBrowser::choose() {
    const BrowserEntry* entry =
        selected_ >= 0 && selected_ < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(selected_)]
                                                                       : nullptr;
    if (request_.folder) {
        if (entry != nullptr && entry->kind == BrowserEntry::Kind::folder) return entry->path;
        return folder_;
    }
    if (entry != nullptr && entry->kind == BrowserEntry::Kind::file) return entry->path;
    if (entry != nullptr) open_folder(entry->path);
    return std::nullopt;
}

std::optional<fs::path> FileBrowser::enter_path(const std::string& typed) {
    fs::path path = utf8_to_path(typed);
    // "~" alone leaves an empty rest and means the home folder, while "~/games" skips two
    // characters and gives "games" below it. Other uses, such as "~ann", are taken as ordinary
    // names.
    if (typed == "~" || typed.rfind("~/", 0) == 0) path = home_ / utf8_to_path(typed.substr(typed.size() > 1 ? 2 : 1));
    if (path.is_relative()) path = folder_ / path;
    if (is_folder(path)) {
        open_folder(path);
        return std::nullopt;
    }
    // A folder request does not accept a file, so its path ends in the error below; the open
    // folder and the selection stay as they were.
    if (!request_.folder && is_file(path)) return path.lexically_normal();
    error_ = "No such folder or file: " + typed;
    return std::nullopt;
}

}  // namespace tessavon::setup::sdl_view
