// The user's folders that setup puts things in, as the desktop environment names them.
#pragma once

#include <filesystem>
#include <optional>

namespace tessavon::setup::platform {

// The user's home folder: $HOME here, the profile folder on Windows.
std::optional<std::filesystem::path> home_folder();

// The user's local application data: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> local_app_data_folder();

// The desktop: $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of user-dirs.dirs, else ~/Desktop.
std::optional<std::filesystem::path> desktop_folder();

// Where menu entries go: the local application data folder joined with "applications".
std::optional<std::filesystem::path> programs_menu_folder();

// Where the browser saves downloads: $XDG_DOWNLOAD_DIR, else the XDG_DOWNLOAD_DIR line of user-dirs.dirs, else
// ~/Downloads; the Downloads known folder on Windows.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace tessavon::setup::platform
