// Drive roots from GetLogicalDrives, without the system's "insert a disk" dialog for an empty card reader.
#include "platform/drive_folders.h"

#include <windows.h>

#include <string>

namespace tessavon::setup::platform {

std::vector<std::filesystem::path> drive_folders() {
    std::vector<std::filesystem::path> drives;
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD(1) << i)) == 0) continue;
        const std::wstring root = std::wstring(1, wchar_t(L'A' + i)) + L":\\";
        const UINT type = GetDriveTypeW(root.c_str());
        // Optical drives hold the game's files, not an image of them; network drives may be slow to answer.
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
        if (GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        drives.emplace_back(root);
    }
    SetThreadErrorMode(old_mode, nullptr);
    return drives;
}

}  // namespace tessavon::setup::platform
