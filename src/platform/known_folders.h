// The user's folders that setup puts things in, as the desktop environment names them.
#pragma once

#include <filesystem>
#include <optional>

namespace tessavon::setup::platform {

// The user's local application data: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> local_app_data_folder();

// The desktop: $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of user-dirs.dirs, else ~/Desktop.
std::optional<std::filesystem::path> desktop_folder();

// Where menu entries go: the local application data folder joined with "applications".
std::optional<std::filesystem::path> programs_menu_folder();

}  // namespace tessavon::setup::platform
