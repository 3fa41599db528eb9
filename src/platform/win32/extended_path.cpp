// The "\\\\?\\" form of long paths, for the Win32 calls of every platform library.
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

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
