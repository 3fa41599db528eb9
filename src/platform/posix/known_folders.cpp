// Known folders from the XDG base directory and user directory conventions.
#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace tessavon::setup::platform {
namespace {

// Only absolute values count; the conventions say relative ones are to be ignored.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is refused here too, since its first character is the terminator.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// The line of `key` (such as "XDG_DESKTOP_DIR=") in user-dirs.dirs: a quoted "$HOME/..." or absolute path.
std::optional<std::filesystem::path> from_user_dirs(const std::filesystem::path& home, std::string_view key) {
    std::filesystem::path config = absolute_variable("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream file(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        // The key includes the "=", so a longer variable name cannot match. Comment lines and
        // indented lines are passed over, and the first matching line decides the result.
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        // The size check keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        // "$HOME/Desk" gives "Desk" after the six characters of "$HOME/" are cut. The slash must
        // go with them, because joining an absolute path would replace `home` altogether.
        if (value.starts_with("$HOME/")) return home / value.substr(6);
        if (value == "$HOME") return home;
        if (value.starts_with("/")) return std::filesystem::path(value);
        // A relative or otherwise unusable value counts as no entry, so the caller falls back to
        // its default name under the home folder.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
    return absolute_variable("HOME");
}

std::optional<std::filesystem::path> local_app_data_folder() {
    if (auto data_home = absolute_variable("XDG_DATA_HOME")) return data_home;
    if (auto home = home_folder()) return *home / ".local" / "share";
    return std::nullopt;
}

// The environment wins over user-dirs.dirs, which wins over "Desktop" under the home folder. The
// variable is tried before the home folder is needed, so it works without HOME. Whether the folder
// exists is not checked.
std::optional<std::filesystem::path> desktop_folder() {
    if (auto desktop = absolute_variable("XDG_DESKTOP_DIR")) return desktop;
    auto home = home_folder();
    if (!home) return std::nullopt;
    if (auto desktop = from_user_dirs(*home, "XDG_DESKTOP_DIR=")) return desktop;
    return *home / "Desktop";
}

std::optional<std::filesystem::path> programs_menu_folder() {
    auto data = local_app_data_folder();
    if (!data) return std::nullopt;
    return *data / "applications";
}

// Same order of sources as desktop_folder(), with its own key and default name.
std::optional<std::filesystem::path> downloads_folder() {
    if (auto downloads = absolute_variable("XDG_DOWNLOAD_DIR")) return downloads;
    auto home = home_folder();
    if (!home) return std::nullopt;
    if (auto downloads = from_user_dirs(*home, "XDG_DOWNLOAD_DIR=")) return downloads;
    return *home / "Downloads";
}

}  // namespace tessavon::setup::platform
