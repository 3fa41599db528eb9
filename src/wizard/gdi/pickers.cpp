// GetOpenFileNameW for the disc image, IFileOpenDialog in folder mode for the destination.
#include "wizard/gdi/pickers.h"

#include <string>

#include "core/error.h"
#include "platform/win32/com_pointer.h"
#include "wizard/gdi/win32_text.h"

namespace tessavon::setup::win32 {
namespace {

using platform::ComPointer;

// Counted in UTF-16 units. One buffer of this size carries the start path in and the chosen path
// out.
constexpr std::size_t path_buffer = 32768;

// What the dialog's Show returns when the user closes it without choosing.
const HRESULT cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

}  // namespace

std::optional<std::filesystem::path> pick_file(HWND owner, const BrowseRequest& request,
                                               const std::function<BOOL(OPENFILENAMEW&)>& open,
                                               const std::function<DWORD()>& extended_error) {
    // Name, pattern, name, pattern, ..., each ended by a null and the list by a second one.
    std::u16string filter;
    // Two filters A with *.a and B with *.b become A, null, *.a, null, B, null, *.b, null; the
    // null added after the loop closes the list.
    for (const FileFilter& entry : request.filters) {
        filter += entry.name;
        filter += u'\0';
        filter += entry.pattern;
        filter += u'\0';
    }
    filter += u'\0';
    std::wstring file(path_buffer, L'\0');
    const std::wstring start = request.start.wstring();
    // The buffer is zero-filled, so a start path of up to 32767 units stays null-terminated. A
    // longer one is left out rather than cut, and the dialog opens without a preset name.
    if (start.size() < path_buffer) start.copy(file.data(), start.size());
    const std::u16string title = request.title;

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    // The dialog only borrows pointers: filter, file and title must stay alive and unchanged until
    // open returns.
    dialog.lpstrFilter = wide(filter);
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(path_buffer - 1);
    dialog.lpstrTitle = wide(title);
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!open(dialog)) {
        // No extended error: the user cancelled.
        if (extended_error() == 0) return std::nullopt;
        throw SetupError("Cannot open file chooser");
    }
    // The string still has its full 32768 units; without this cut the trailing nulls would become
    // part of the path.
    file.resize(wcslen(file.c_str()));
    return std::filesystem::path(file);
}

std::optional<std::filesystem::path> pick_folder(HWND owner, const BrowseRequest& request, IFileOpenDialog* dialog) {
    FILEOPENDIALOGOPTIONS options = 0;
    // The null test comes first, so a dialog that was never created fails with the same message as
    // one that rejects its options. New options are added to the current ones to keep the dialog's
    // defaults.
    if (dialog == nullptr || FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
        throw SetupError("Cannot open folder chooser");
    }
    dialog->SetTitle(wide(request.title));
    if (!request.start_error.empty()) throw SetupError(request.start_error);
    if (!request.start.empty()) {
        ComPointer<IShellItem> start;
        // A start folder the shell cannot resolve is passed over, and the dialog picks its own
        // starting place.
        if (SUCCEEDED(SHCreateItemFromParsingName(request.start.c_str(), nullptr, IID_IShellItem, start.out_void()))) {
            dialog->SetFolder(start.get());
        }
    }
    const HRESULT shown = dialog->Show(owner);
    // The cancel code is itself a failure code, so it must be tested before FAILED or a cancel
    // would be thrown as an error.
    if (shown == cancelled) return std::nullopt;
    if (FAILED(shown)) throw SetupError("Cannot open folder chooser");
    ComPointer<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.out())) || chosen.get() == nullptr) throw SetupError("No folder was selected");
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        throw SetupError("Cannot read selected folder");
    }
    // The path is copied before the shell's string goes back to the COM task allocator that made
    // it.
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

std::optional<std::filesystem::path> show_picker(HWND owner, const BrowseRequest& request) {
    if (!request.folder) {
        return pick_file(
            owner, request, [](OPENFILENAMEW& dialog) { return GetOpenFileNameW(&dialog); }, CommDlgExtendedError);
    }
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.out_void()))) {
        // The null dialog makes pick_folder throw, which keeps the error message in one place.
        return pick_folder(owner, request, nullptr);
    }
    return pick_folder(owner, request, dialog.get());
}

}  // namespace tessavon::setup::win32
