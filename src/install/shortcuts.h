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

}  // namespace tessavon::setup
