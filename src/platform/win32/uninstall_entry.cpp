// The per-user entry under HKCU's Uninstall key, which Settings, Control Panel and `uninstaller --list` read.
#include "platform/uninstall_entry.h"

#include <windows.h>

#include "core/error.h"
#include "platform/system_error_text.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

constexpr const wchar_t* key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessavon";

[[noreturn]] void fail(LONG code) {
    throw SetupError("Cannot register the installation: " + system_error_text(static_cast<int>(code)));
}

void set_text(HKEY key, const wchar_t* name, const std::string& value) {
    const std::wstring wide = wide_text(value);
    const LONG code = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    if (code != ERROR_SUCCESS) fail(code);
}

void set_number(HKEY key, const wchar_t* name, DWORD value) {
    const LONG code = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (code != ERROR_SUCCESS) fail(code);
}

}  // namespace

bool has_uninstall_list() {
    return true;
}

void write_uninstall_entry(const UninstallEntry& entry) {
    HKEY key = nullptr;
    const LONG code = RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                      nullptr, &key, nullptr);
    if (code != ERROR_SUCCESS) fail(code);
    try {
        set_text(key, L"DisplayName", entry.display_name);
        set_text(key, L"DisplayVersion", entry.display_version);
        set_text(key, L"DisplayIcon", entry.display_icon);
        set_text(key, L"InstallLocation", entry.install_location);
        set_text(key, L"Publisher", "Tessavon Setup");
        set_text(key, L"UninstallString", entry.uninstall_string);
        set_text(key, L"QuietUninstallString", entry.quiet_uninstall_string);
        set_number(key, L"EstimatedSize", entry.estimated_size_kib);
        set_number(key, L"NoModify", entry.no_modify ? 1 : 0);
        set_number(key, L"NoRepair", entry.no_repair ? 1 : 0);
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
}

std::optional<std::string> uninstall_entry_location() {
    wchar_t buffer[32768];
    DWORD size = sizeof buffer;
    const LONG code =
        RegGetValueW(HKEY_CURRENT_USER, key_path, L"InstallLocation", RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (code != ERROR_SUCCESS) return std::nullopt;
    return utf8_text(std::wstring_view(buffer));
}

bool remove_uninstall_entry() {
    return RegDeleteKeyW(HKEY_CURRENT_USER, key_path) == ERROR_SUCCESS;
}

}  // namespace tessavon::setup::platform
