// Shortcuts to the installed game on the desktop and in the programs menu.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessavon::setup {

// The shortcut files create_shortcuts would write (UTF-8), desktop first, after every check it makes; fails as it
// does, and writes nothing.
std::vector<std::string> check_shortcuts(const std::filesystem::path& folder, bool desktop, bool start_menu);

// The shortcut files written (UTF-8), desktop first.
std::vector<std::string> create_shortcuts(const std::filesystem::path& folder, bool desktop, bool start_menu);

// The files create_device_shortcuts writes when every entry can be made, in its order; nothing is checked or
// written, so the installation can list them before it commits.
std::vector<std::string> device_shortcut_files(bool add_to_steam, bool menu_entry);

// The Steam library entries and the menu entry of a Steam Deck installation on this Linux device, as asked; the
// files written (UTF-8), Steam's first. Each one that fails adds its message to `failures` and the others are
// still made.
std::vector<std::string> create_device_shortcuts(const std::filesystem::path& folder, bool add_to_steam,
                                                 bool menu_entry, std::vector<std::string>& failures);

}  // namespace tessavon::setup
