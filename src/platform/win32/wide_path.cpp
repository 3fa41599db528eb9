// Wide text and long paths for the Win32 calls.
#include "platform/win32/wide_path.h"

#include "core/text.h"

namespace tessavon::setup::platform {

std::wstring wide_text(std::string_view utf8) {
    std::u16string wide = utf8_to_utf16(utf8);
    return std::wstring(wide.begin(), wide.end());
}

std::string utf8_text(std::wstring_view wide) {
    return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace tessavon::setup::platform
