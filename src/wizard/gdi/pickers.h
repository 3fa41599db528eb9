// The Windows pickers behind the two Browse buttons.
#pragma once

#include <windows.h>

#include <commdlg.h>
#include <shobjidl.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "wizard/wizard.h"

namespace tessavon::setup::win32 {

// The standard file-open dialog (files) or the shell's file-open dialog in folder mode (folders); nothing when
// the user cancels. Any other failure throws SetupError with the wizard's messages.
std::optional<std::filesystem::path> show_picker(HWND owner, const BrowseRequest& request);

// The two pickers' steps on the dialogs they are given, so that tests can hand them dialogs that fail.
// `open` is GetOpenFileNameW's part and `extended_error` CommDlgExtendedError's.
std::optional<std::filesystem::path> pick_file(HWND owner, const BrowseRequest& request,
                                               const std::function<BOOL(OPENFILENAMEW&)>& open,
                                               const std::function<DWORD()>& extended_error);
// `dialog` is the created file-open dialog, null when it could not be created.
std::optional<std::filesystem::path> pick_folder(HWND owner, const BrowseRequest& request, IFileOpenDialog* dialog);

}  // namespace tessavon::setup::win32
