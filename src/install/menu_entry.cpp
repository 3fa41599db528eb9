// The menu entry is a desktop entry like the platform's shortcuts, under the name the desktop's menus look for.
#include "install/menu_entry.h"

#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "install/installed_files.h"
#include "platform/known_folders.h"
#include "platform/shell_link.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

fs::path icon_file(const fs::path& data_folder) {
    return data_folder / "icons/hicolor/scalable/apps/tessavon.svg";
}

fs::path entry_file(const fs::path& data_folder) {
    return data_folder / "applications" / "tessavon.desktop";
}

// The setup icon's picture (a dark-blue tile, a gold disc, a white arrow down), drawn as the desktop's icon themes
// take it at any size.
constexpr std::string_view icon_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
    "  <rect width=\"256\" height=\"256\" rx=\"46.08\" fill=\"#1b2a4a\"/>\n"
    "  <circle cx=\"128\" cy=\"128\" r=\"92.16\" fill=\"#f2b63c\"/>\n"
    "  <rect x=\"112.64\" y=\"61.44\" width=\"30.72\" height=\"87.04\" fill=\"#ffffff\"/>\n"
    "  <polygon points=\"76.8,148.48 179.2,148.48 128,199.68\" fill=\"#ffffff\"/>\n"
    "</svg>\n";

// The icon in the user's hicolor theme, where every desktop looks for an application's icon by name. A file of
// that name with other content is the user's and stays; the theme's icon is cosmetic, so a failure costs nothing
// but the picture. Returns the file when it holds our icon.
std::optional<fs::path> write_icon(const fs::path& data_folder) {
    const fs::path icon = icon_file(data_folder);
    try {
        std::error_code error;
        if (fs::exists(fs::symlink_status(icon, error))) {
            if (!fs::is_regular_file(fs::symlink_status(icon)) || as_text(read_file(icon)) != icon_svg)
                return std::nullopt;
            return icon;
        }
        write_file(icon, icon_svg);
        return icon;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool remove_menu_icon(const fs::path& icon) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(icon, error)) || as_text(read_file(icon)) != icon_svg) return false;
    return fs::remove(icon);
}

std::vector<std::string> menu_entry_files() {
    auto data = platform::local_app_data_folder();
    if (!data) return {};
    return {display_path(entry_file(*data)), display_path(icon_file(*data))};
}

std::vector<std::string> create_menu_entry(const fs::path& folder) {
    // GLib and KDE both look for the program under its escaped name, so neither finds one with a percent sign.
    require(path_to_utf8(folder).find('%') == std::string::npos,
            "The applications menu cannot start a game from a folder whose path holds a percent sign");
    auto data = platform::local_app_data_folder();
    require(data.has_value(), "Cannot locate shortcut folder");
    const fs::path entry = entry_file(*data);
    create_folders(entry.parent_path());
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
    std::vector<std::string> written;
    const std::optional<fs::path> icon = write_icon(*data);
    platform::ShortcutContent content{target, folder, "Play Tessavon", "tessavon", {}};
    // The copy of setup that the installation keeps removes it; without one the menu offers no uninstall.
    const fs::path setup = folder / setup_copy_name;
    if (fs::is_regular_file(fs::symlink_status(setup, error)))
        content.actions.push_back({"uninstall", "Uninstall Tessavon", setup, {"--uninstall", path_to_utf8(folder), "--wizard"}});
    platform::write_shortcut(entry, content);
    written.push_back(display_path(entry));
    if (icon) written.push_back(display_path(*icon));
    return written;
}

}  // namespace tessavon::setup
