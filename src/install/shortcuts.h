// Shortcuts to the installed game on the desktop and in the programs menu.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessavon::setup {

// The shortcut files written (UTF-8), desktop first.
std::vector<std::string> create_shortcuts(const std::filesystem::path& folder, bool desktop, bool start_menu);

}  // namespace tessavon::setup
