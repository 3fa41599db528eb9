// Folder entries through FindFirstFileExW in the "\\?\" form, which reads folders of any depth.
#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(extended_path(folder / L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // A drive's root folder may hold nothing at all, not even "." and "..".
        if (code != ERROR_FILE_NOT_FOUND) error = std::error_code(static_cast<int>(code), std::system_category());
        return entries;
    }
    do {
        std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = found.dwFileAttributes;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries.push_back({folder / name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link, link});
    } while (FindNextFileW(search, &found));
    DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        error = std::error_code(static_cast<int>(code), std::system_category());
        entries.clear();
    }
    return entries;
}

}  // namespace tessavon::setup::platform
