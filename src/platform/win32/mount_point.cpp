// The volume a folder lies on, from GetVolumePathNameW: its drive root, or the folder a volume is mounted at.
#include "platform/mount_point.h"

#include <windows.h>

#include <system_error>
#include <vector>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

std::filesystem::path mount_point(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error);
    if (error) return folder;
    std::vector<wchar_t> volume(32768);
    if (!GetVolumePathNameW(extended_path(path).c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return folder;
    std::wstring text(volume.data());
    if (text.starts_with(L"\\\\?\\") && !text.starts_with(L"\\\\?\\Volume")) text = text.substr(4);
    return std::filesystem::path(text);
}

}  // namespace tessavon::setup::platform
