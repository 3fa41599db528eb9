// The system's own words for an error code, from FormatMessageW.
#include "platform/system_error_text.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

std::string system_error_text(int code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // The system ends its texts with a period and a line break; ours carry neither.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "Error " + std::to_string(code);
    try {
        return utf8_text(text);
    } catch (...) {
        return "Error " + std::to_string(code);
    }
}

}  // namespace tessavon::setup::platform
