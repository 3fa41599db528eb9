// Shortcuts to the installed game on the desktop and in the programs menu; the platform writes the files.
#include "install/shortcuts.h"

#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/error.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "install/menu_entry.h"
#include "install/steam_library.h"
#include "platform/known_folders.h"
#include "platform/shell_link.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Checks, writes and lists the links that start the installed game. Desktop and programs menu
// links all pass through checked_link, both when they are only listed and again just before each
// is written, and the first refusal throws. The device functions hand Steam and menu entries to
// their own helpers, where a failure becomes a message and the other kind is still tried. No state
// is kept between calls.
enum class ShortcutFolder { desktop, programs_menu };

// Lowercased so that spellings of one path that differ only in case, such as Games and games,
// compare equal.
std::u16string folded(std::string_view utf8) {
    return lower_code_units(utf8_to_utf16(utf8));
}

// The shortcut file of one folder, after the checks that decide whether it may be written.
fs::path checked_link(const fs::path& folder, ShortcutFolder kind) {
    auto known = kind == ShortcutFolder::desktop ? platform::desktop_folder() : platform::programs_menu_folder();
    require(known.has_value(), "Cannot locate shortcut folder");
    fs::path shortcut_folder = *known;
    if (kind == ShortcutFolder::programs_menu) shortcut_folder /= "Tessavon";
    fs::path link = shortcut_folder / platform::shortcut_file_name("Tessavon");
    fs::path target = folder / "tessavon.exe";

    std::error_code error;
    // The link itself is examined, not what it leads to, so a dangling symbolic link counts as
    // existing and is refused below.
    fs::file_status status = fs::symlink_status(link, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("exists", link, error);
    if (fs::exists(status)) {
        require(!is_reparse_point(link) && fs::is_regular_file(status), "Existing shortcut cannot be inspected");
        auto existing = platform::shortcut_target(link);
        // A shortcut to this same folder passes, so a repeated installation can rewrite its own;
        // one whose target cannot be read is refused.
        require(existing.has_value() && folded(*existing) == folded(display_path(target)),
                "An existing Tessavon shortcut points to another installation");
    }
    return link;
}

std::string make_shortcut(const fs::path& folder, ShortcutFolder kind) {
    const fs::path link = checked_link(folder, kind);
    // Made only after the check, so a refused shortcut leaves no new folder behind.
    fs::create_directories(link.parent_path());
    const fs::path target = folder / "tessavon.exe";
    platform::write_shortcut(link, {target, folder, "Tessavon", target});
    return display_path(link);
}

}  // namespace

std::vector<std::string> check_shortcuts(const fs::path& folder, bool desktop, bool start_menu) {
    std::vector<std::string> links;
    if (desktop) links.push_back(display_path(checked_link(folder, ShortcutFolder::desktop)));
    if (start_menu) links.push_back(display_path(checked_link(folder, ShortcutFolder::programs_menu)));
    return links;
}

std::vector<std::string> create_shortcuts(const fs::path& folder, bool desktop, bool start_menu) {
    std::vector<std::string> written;
    // The first link is on disk before the second is checked; check_shortcuts meets a refusal of
    // either with nothing written.
    if (desktop) written.push_back(make_shortcut(folder, ShortcutFolder::desktop));
    if (start_menu) written.push_back(make_shortcut(folder, ShortcutFolder::programs_menu));
    return written;
}

std::vector<std::string> device_shortcut_files(bool add_to_steam, bool menu_entry) {
    std::vector<std::string> files;
    if (add_to_steam) {
        for (const fs::path& user : steam_user_folders()) files.push_back(display_path(steam_shortcut_file(user)));
    }
    if (menu_entry) {
        for (std::string& file : menu_entry_files()) files.push_back(std::move(file));
    }
    return files;
}

std::vector<std::string> create_device_shortcuts(const fs::path& folder, bool add_to_steam, bool menu_entry,
                                                 std::vector<std::string>& failures) {
    std::vector<std::string> written;
    if (add_to_steam) {
        try {
            // Qualified because the bool parameter hides the function. It appends to `written` as
            // it goes: if the second of three users fails, two files stay listed beside one
            // message.
            tessavon::setup::add_to_steam(folder, written);
        } catch (const std::exception& failure) {
            failures.push_back(failure.what());
        }
    }
    if (menu_entry) {
        try {
            for (std::string& made : create_menu_entry(folder)) written.push_back(std::move(made));
        } catch (const std::exception& failure) {
            failures.push_back(failure.what());
        }
    }
    return written;
}

}  // namespace tessavon::setup
