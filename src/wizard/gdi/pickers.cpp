// GetOpenFileNameW for the disc image, IFileOpenDialog in folder mode for the destination.
#include "wizard/gdi/pickers.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <string>

#include "core/error.h"
#include "platform/win32/com_pointer.h"
#include "wizard/gdi/win32_text.h"

namespace tessavon::setup::win32 {
namespace {

using platform::ComPointer;

constexpr std::size_t path_buffer = 32768;

std::optional<std::filesystem::path> pick_file(HWND owner, const BrowseRequest& request) {
    // Name, pattern, name, pattern, ..., each ended by a null and the list by a second one.
    std::u16string filter;
    for (const FileFilter& entry : request.filters) {
        filter += entry.name;
        filter += u'\0';
        filter += entry.pattern;
        filter += u'\0';
    }
    filter += u'\0';
    std::wstring file(path_buffer, L'\0');
    const std::wstring start = request.start.wstring();
    if (start.size() < path_buffer) start.copy(file.data(), start.size());
    const std::u16string title = request.title;

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = wide(filter);
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(path_buffer - 1);
    dialog.lpstrTitle = wide(title);
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    return std::filesystem::path(file);
}

std::optional<std::filesystem::path> pick_folder(HWND owner, const BrowseRequest& request) {
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.out_void()))) {
        throw SetupError("Cannot open folder chooser");
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(wide(request.title));
    if (!request.start.empty()) {
        ComPointer<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(request.start.c_str(), nullptr, IID_IShellItem, start.out_void()))) {
            dialog->SetFolder(start.get());
        }
    }
    if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
    ComPointer<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.out()))) throw SetupError("No folder was selected");
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        throw SetupError("Cannot read selected folder");
    }
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> show_picker(HWND owner, const BrowseRequest& request) {
    return request.folder ? pick_folder(owner, request) : pick_file(owner, request);
}

}  // namespace tessavon::setup::win32
