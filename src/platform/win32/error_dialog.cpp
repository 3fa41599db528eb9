// The error box of a failure outside the silent modes.
#include "platform/error_dialog.h"

#include <windows.h>

namespace tessavon::setup::platform {

void show_error_dialog(const std::u16string& title, const std::u16string& message) {
    std::wstring wide_title(title.begin(), title.end());
    std::wstring wide_message(message.begin(), message.end());
    MessageBoxW(nullptr, wide_message.c_str(), wide_title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace tessavon::setup::platform
