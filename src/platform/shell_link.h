// Shortcut files to a program: freedesktop desktop entries on Linux, shell links (.lnk) on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessavon::setup::platform {

// The file name of a shortcut called `name`: name + ".desktop" here, name + ".lnk" on Windows.
std::string shortcut_file_name(const std::string& name);

// The target program of the shortcut file at `link`, as UTF-8 text (on Windows the raw path, environment
// variables not expanded); none when the file holds no target that can be read as text. A file that cannot be
// opened or loaded as a shortcut at all fails with "Existing shortcut cannot be inspected"; on Windows a shell-link
// object that cannot be made fails with "Cannot create Windows shortcut" or "Cannot persist Windows shortcut".
std::optional<std::string> shortcut_target(const std::filesystem::path& link);

// A further thing a desktop entry offers in its menu (freedesktop Desktop Actions); shell links have none.
struct ShortcutAction {
    std::string id;    // letters and digits
    std::string name;  // UTF-8, shown to the user
    std::filesystem::path program;
    std::vector<std::string> arguments;  // UTF-8
};

struct ShortcutContent {
    std::filesystem::path target;
    std::filesystem::path working_folder;
    std::string description;     // UTF-8
    std::filesystem::path icon;  // icon index 0 of this file; on Linux also an icon theme's icon name
    std::vector<ShortcutAction> actions = {};
};

// Writes the shortcut file, replacing one that is there. Failures: "Cannot save shortcut" (and on Windows the
// two shell-link object failures above).
void write_shortcut(const std::filesystem::path& link, const ShortcutContent& content);

}  // namespace tessavon::setup::platform
