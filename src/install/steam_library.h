// The Steam library on this device: a non-Steam game entry for the installed game in each Steam user's shortcuts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/binary_vdf.h"

namespace tessavon::setup {

// The userdata/<account> folders of the Steam installations in the user's home (native, its ~/.steam link, and
// the Flathub one); a folder reached through more than one of them is listed once, under its first name.
std::vector<std::filesystem::path> steam_user_folders();

// Steam reads its shortcuts when it starts, so a running Steam shows a new entry only after a restart.
bool steam_is_running();

// Our non-Steam game entry for the installation in `folder`, its fields in the order Steam writes them.
VdfMap steam_shortcut(const std::filesystem::path& folder);

// The shortcut file of a Steam user folder: config/shortcuts.vdf.
std::filesystem::path steam_shortcut_file(const std::filesystem::path& user_folder);

// Adds the entry to userdata/<account>/config/shortcuts.vdf of `user_folder`, or replaces our earlier entry for
// this installation in place; every other entry keeps its bytes. The file is replaced whole, never left half
// written, and a file that does not read strictly is left as it is. Returns the file's path (UTF-8).
std::string add_steam_shortcut(const std::filesystem::path& user_folder, const std::filesystem::path& folder);

// Takes our entry for the installation in `folder` out of a shortcut file (config/shortcuts.vdf), numbering the
// entries after it down as Steam does; every other entry keeps its fields byte for byte, and the file is replaced
// whole. A file that is missing or holds no entry of ours is left as it is: false.
bool remove_steam_shortcut(const std::filesystem::path& file, const std::filesystem::path& folder);

// Adds the entry for every Steam user, appending each file written to `written`; after trying them all, the first
// failure is thrown. No Steam user at all fails with "Steam was not found on this device".
void add_to_steam(const std::filesystem::path& folder, std::vector<std::string>& written);

}  // namespace tessavon::setup
