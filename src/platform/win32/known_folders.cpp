// Known folders from the shell.
#include "platform/known_folders.h"

#include <objbase.h>
#include <shlobj.h>

namespace tessavon::setup::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &text);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && text != nullptr) folder = std::filesystem::path(std::wstring(text));
    CoTaskMemFree(text);
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data_folder() {
    return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> desktop_folder() {
    return known_folder(FOLDERID_Desktop);
}

std::optional<std::filesystem::path> programs_menu_folder() {
    return known_folder(FOLDERID_Programs);
}

std::optional<std::filesystem::path> home_folder() {
    return known_folder(FOLDERID_Profile);
}

std::optional<std::filesystem::path> downloads_folder() {
    return known_folder(FOLDERID_Downloads);
}

}  // namespace tessavon::setup::platform
