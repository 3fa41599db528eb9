// The applications-menu entry of the game installed on this Linux device.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessavon::setup {

// Writes $XDG_DATA_HOME/applications/tessavon.desktop (else ~/.local/share/applications), which runs the
// installed launch.sh in the installation folder, with the icon "tessavon" of the user's hicolor icon theme
// (icons/hicolor/scalable/apps/tessavon.svg beside it). Returns the entry's path, then the icon's when it holds
// our icon (UTF-8). An entry there that starts another installation is left alone: "An existing Tessavon
// shortcut points to another installation".
std::vector<std::string> create_menu_entry(const std::filesystem::path& folder);

// Removes the icon file when it holds our icon (a user's own icon of that name stays); true when removed.
bool remove_menu_icon(const std::filesystem::path& icon);

// The files create_menu_entry writes when it can (UTF-8); none when there is no folder for them.
std::vector<std::string> menu_entry_files();

}  // namespace tessavon::setup
