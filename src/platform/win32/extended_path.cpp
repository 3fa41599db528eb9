// Long paths for the Win32 calls of every platform library: the "\\\\?\\" form, and short names for the calls
// that take only the plain form.
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <vector>

namespace tessavon::setup::platform {
namespace {

std::wstring absolute_plain(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal().make_preferred().native();
}

std::wstring without_extended_prefix(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

}  // namespace

std::wstring extended_path(const std::filesystem::path& path) {
    // Below this the plain form works everywhere, whether or not the system allows long paths.
    constexpr std::size_t plain_limit = 240;
    const std::wstring& native = path.native();
    if (native.size() < plain_limit || native.starts_with(L"\\\\?\\")) return native;
    std::wstring absolute = absolute_plain(path);
    if (absolute.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::wstring plain_path_within(const std::filesystem::path& path, std::size_t limit) {
    std::wstring plain = absolute_plain(path);
    if (plain.size() <= limit) return plain;
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetShortPathNameW(extended_path(path).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return {};
    std::wstring short_form = without_extended_prefix(std::wstring(buffer.data(), length));
    return short_form.size() <= limit ? short_form : std::wstring();
}

std::wstring long_path_of(const std::wstring& path) {
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetLongPathNameW(extended_path(std::filesystem::path(path)).c_str(), buffer.data(),
                                    static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return path;
    return without_extended_prefix(std::wstring(buffer.data(), length));
}

}  // namespace tessavon::setup::platform
