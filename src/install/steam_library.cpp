// Non-Steam game entries in shortcuts.vdf: found per Steam user, added or replaced, written beside and renamed.
#include "install/steam_library.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "package/crc32.h"
#include "platform/durability.h"
#include "platform/known_folders.h"
#include "platform/running_programs.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Where Steam keeps its data below the home folder: the native client, the link it keeps to that, and Flathub's.
constexpr const char* steam_roots[] = {".local/share/Steam", ".steam/steam",
                                       ".var/app/com.valvesoftware.Steam/.local/share/Steam"};

constexpr const char* unreadable = "Unreadable Steam shortcut file";

// Account folders are named by the account's decimal number; "0" is where Steam keeps what no one signed in for.
bool is_account_name(const std::string& name) {
    return !name.empty() && name != "0" && name.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<fs::path> account_folders(const fs::path& userdata) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(userdata, error), end; !error && it != end; it.increment(error)) {
        if (is_account_name(it->path().filename().string()) && it->is_directory(error)) folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::string quoted(const fs::path& path) {
    return "\"" + path_to_utf8(path) + "\"";
}

std::string ascii_lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The program an entry starts; older clients wrote the key in lower case.
std::optional<std::string> entry_exe(const VdfNode& entry) {
    const auto* fields = std::get_if<VdfMap>(&entry.value);
    if (fields == nullptr) return std::nullopt;
    for (const VdfNode& field : *fields) {
        const auto* text = std::get_if<std::string>(&field.value);
        if (text != nullptr && ascii_lowered(field.key) == "exe") return *text;
    }
    return std::nullopt;
}

// Whether an entry starts the launch.sh of the installation in `folder`, quoted as we write it or not.
bool starts_this_installation(const VdfNode& entry, const fs::path& folder) {
    const std::optional<std::string> existing = entry_exe(entry);
    const fs::path launcher = folder / "launch.sh";
    return existing && (*existing == quoted(launcher) || *existing == path_to_utf8(launcher));
}

// The file must be the one map "shortcuts" whose entries are maps named "0", "1", ... in order.
VdfMap& shortcut_entries(VdfMap& top) {
    require(top.size() == 1 && top[0].key == "shortcuts" && std::holds_alternative<VdfMap>(top[0].value), unreadable);
    VdfMap& entries = std::get<VdfMap>(top[0].value);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        require(entries[i].key == std::to_string(i) && std::holds_alternative<VdfMap>(entries[i].value), unreadable);
    }
    return entries;
}

VdfMap read_shortcuts(const fs::path& file) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(file, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("exists", file, error);
    if (status.type() == fs::file_type::not_found) return {{"shortcuts", VdfMap{}}};
    require(fs::is_regular_file(status), "Existing shortcut cannot be inspected");
    return parse_binary_vdf(read_file(file));
}

// Reads the file into `top` and returns its entries; a file that does not read strictly is named in the failure.
VdfMap& read_shortcut_entries(const fs::path& file, VdfMap& top) {
    try {
        top = read_shortcuts(file);
        return shortcut_entries(top);
    } catch (const SetupError& failure) {
        if (std::string_view(failure.what()) != unreadable) throw;
        throw SetupError(std::string(unreadable) + ": " + path_in_message(file));
    }
}

// Written beside, flushed, then renamed over the old file, so Steam reads either the old file or the new one.
void replace_file(const fs::path& file, ByteView bytes) {
    fs::path temporary = file;
    temporary += ".tessavon-setup-new";
    try {
        write_file(temporary, bytes);
        std::error_code error;
        fs::perms old_permissions = fs::status(file, error).permissions();
        if (!error) fs::permissions(temporary, old_permissions);
        platform::flush_file(temporary);
        fs::rename(temporary, file);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    platform::flush_folder(file.parent_path());
}

}  // namespace

std::vector<fs::path> steam_user_folders() {
    auto home = platform::home_folder();
    if (!home) return {};
    std::vector<fs::path> found;
    std::set<fs::path> seen;
    for (const char* root : steam_roots) {
        for (const fs::path& user : account_folders(*home / root / "userdata")) {
            std::error_code error;
            fs::path real = fs::canonical(user, error);
            if (!error && seen.insert(real).second) found.push_back(user);
        }
    }
    return found;
}

bool steam_is_running() {
    return platform::program_running("steam");
}

VdfMap steam_shortcut(const fs::path& folder) {
    const std::string exe = quoted(folder / "launch.sh");
    const std::string name = "Tessavon";
    // Steam's own rule for a non-Steam game's id, so the entry keeps the id Steam would give it.
    const std::uint32_t appid = crc32(as_bytes(exe + name)) | 0x80000000u;
    return {
        {"appid", static_cast<std::int32_t>(appid)},
        {"AppName", name},
        {"Exe", exe},
        {"StartDir", quoted(folder)},
        {"icon", std::string()},
        {"ShortcutPath", std::string()},
        {"LaunchOptions", std::string()},
        {"IsHidden", 0},
        {"AllowDesktopConfig", 1},
        {"AllowOverlay", 1},
        {"OpenVR", 0},
        {"Devkit", 0},
        {"DevkitGameID", std::string()},
        {"DevkitOverrideAppID", 0},
        {"LastPlayTime", 0},
        {"FlatpakAppID", std::string()},
        {"tags", VdfMap{}},
    };
}

fs::path steam_shortcut_file(const fs::path& user_folder) {
    return user_folder / "config" / "shortcuts.vdf";
}

std::string add_steam_shortcut(const fs::path& user_folder, const fs::path& folder) {
    // Steam splits Exe at its quotes: a quote inside the path would start another program.
    require(path_to_utf8(folder).find('"') == std::string::npos,
            "Steam cannot start a game from a folder whose path holds a double quote");
    const fs::path file = steam_shortcut_file(user_folder);
    const fs::path config = file.parent_path();
    VdfMap top;
    VdfMap& entries = read_shortcut_entries(file, top);

    VdfMap ours = steam_shortcut(folder);
    // Only our own entry for this folder is replaced; one for another installation stays as it is.
    auto mine = std::find_if(entries.begin(), entries.end(),
                             [&](const VdfNode& entry) { return starts_this_installation(entry, folder); });
    if (mine != entries.end()) {
        mine->value = std::move(ours);
    } else {
        entries.push_back({std::to_string(entries.size()), std::move(ours)});
    }
    create_folders(config);
    replace_file(file, binary_vdf(top));
    return display_path(file);
}

bool remove_steam_shortcut(const fs::path& file, const fs::path& folder) {
    VdfMap top;
    VdfMap& entries = read_shortcut_entries(file, top);
    const auto end = std::remove_if(entries.begin(), entries.end(),
                                    [&](const VdfNode& entry) { return starts_this_installation(entry, folder); });
    if (end == entries.end()) return false;
    entries.erase(end, entries.end());
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].key = std::to_string(i);
    replace_file(file, binary_vdf(top));
    return true;
}

void add_to_steam(const fs::path& folder, std::vector<std::string>& written) {
    const std::vector<fs::path> users = steam_user_folders();
    require(!users.empty(), "Steam was not found on this device");
    std::optional<std::string> first_failure;
    for (const fs::path& user : users) {
        try {
            written.push_back(add_steam_shortcut(user, folder));
        } catch (const std::exception& failure) {
            if (!first_failure) first_failure = failure.what();
        }
    }
    if (first_failure) throw SetupError(*first_failure);
}

}  // namespace tessavon::setup
