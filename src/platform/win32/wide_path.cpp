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

std::wstring extended_path(const std::filesystem::path& path) {
    // Below this the plain form works everywhere, whether or not the system allows long paths.
    constexpr std::size_t plain_limit = 240;
    const std::wstring& native = path.native();
    if (native.size() < plain_limit || native.starts_with(L"\\\\?\\")) return native;
    std::wstring absolute = std::filesystem::absolute(path).lexically_normal().make_preferred().native();
    if (absolute.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

}  // namespace tessavon::setup::platform
