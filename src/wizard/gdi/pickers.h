// The Windows pickers behind the two Browse buttons.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "wizard/wizard.h"

namespace tessavon::setup::win32 {

// The standard file-open dialog (files) or the shell's file-open dialog in folder mode (folders); nothing when
// the user cancels. Folder failures throw SetupError with the wizard's messages.
std::optional<std::filesystem::path> show_picker(HWND owner, const BrowseRequest& request);

}  // namespace tessavon::setup::win32
