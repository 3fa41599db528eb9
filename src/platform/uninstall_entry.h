// The system's list of installed programs, where players look to remove one: a per-user entry on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessavon::setup::platform {

// The registry key of our entry, as the installation's metadata lists it.
inline constexpr const char* uninstall_entry_key =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessavon";

struct UninstallEntry {
    std::string display_name;  // UTF-8, like every text here
    std::string display_version;
    std::string display_icon;
    std::string install_location;
    std::string uninstall_string;
    std::string quiet_uninstall_string;
    std::uint32_t estimated_size_kib = 0;
    bool no_modify = true;
    bool no_repair = true;
};

// Whether this system keeps such a list (Windows); elsewhere nothing is written or read.
bool has_uninstall_list();

// Writes our entry, replacing the values of an earlier one. Fails with "Cannot register the installation: " and
// the system's text.
void write_uninstall_entry(const UninstallEntry& entry);

// The InstallLocation of our entry; none when there is no entry.
std::optional<std::string> uninstall_entry_location();

// Removes our entry; true when there was one.
bool remove_uninstall_entry();

}  // namespace tessavon::setup::platform
