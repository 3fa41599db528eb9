// The menu entry is a desktop entry like the platform's shortcuts, under the name the desktop's menus look for.
#include "install/menu_entry.h"

#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "platform/known_folders.h"
#include "platform/shell_link.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

std::vector<std::string> menu_entry_files() {
    auto data = platform::local_app_data_folder();
    if (!data) return {};
    return {display_path(*data / "applications" / "tessavon.desktop")};
}

std::string create_menu_entry(const fs::path& folder) {
    // GLib and KDE both look for the program under its escaped name, so neither finds one with a percent sign.
    require(path_to_utf8(folder).find('%') == std::string::npos,
            "The applications menu cannot start a game from a folder whose path holds a percent sign");
    auto menu = platform::programs_menu_folder();
    require(menu.has_value(), "Cannot locate shortcut folder");
    create_folders(*menu);
    const fs::path entry = *menu / "tessavon.desktop";
    const fs::path target = folder / "launch.sh";

    std::error_code error;
    fs::file_status status = fs::symlink_status(entry, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("exists", entry, error);
    if (fs::exists(status)) {
        require(!is_reparse_point(entry) && fs::is_regular_file(status), "Existing shortcut cannot be inspected");
        // Linux file names are case-sensitive: only the very same launcher is ours.
        auto existing = platform::shortcut_target(entry);
        require(existing.has_value() && *existing == path_to_utf8(target),
                "An existing Tessavon shortcut points to another installation");
    }
    // The icon theme's games icon: every desktop's theme has one, and it needs no file of ours outside the folder.
    platform::write_shortcut(entry, {target, folder, "Play Tessavon", "applications-games"});
    return path_to_utf8(entry);
}

}  // namespace tessavon::setup
