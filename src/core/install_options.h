// What one installation is asked to do: filled by the command line or the wizard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessavon::setup {

enum class Platform : std::int32_t { windows = 0, steamdeck = 1 };

// The platform an installation targets when none is chosen: the one setup runs on.
#ifdef _WIN32
inline constexpr Platform host_platform = Platform::windows;
#else
inline constexpr Platform host_platform = Platform::steamdeck;
#endif

inline std::string platform_name(Platform platform) {
    return platform == Platform::steamdeck ? "steamdeck" : "windows";
}

struct InstallOptions {
    std::filesystem::path iso_path;     // empty: not given
    std::filesystem::path destination;  // empty: not given
    std::filesystem::path cache_data;   // empty: not given
    bool desktop_shortcut = false;
    bool start_menu_shortcut = true;
    // The Steam Deck version on a Linux host: a non-Steam game entry in each Steam user's library, and an
    // applications-menu entry. Both are made after the installation, outside its transaction, like shortcuts.
    bool add_to_steam = false;
    bool menu_entry = false;
    // A repair: an owned file the player changed is moved into a repair folder and replaced, instead of refusing
    // the folder.
    bool repair = false;
    // The running setup, kept as a copy in the installation folder to repair and remove it later; empty: none.
    std::filesystem::path setup_copy_source;
    Platform platform = host_platform;
};

}  // namespace tessavon::setup
