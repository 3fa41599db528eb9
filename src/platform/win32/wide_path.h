// Wide text for the Win32 calls, and the "\\?\" form that lets them take paths longer than 260 characters.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessavon::setup::platform {

// UTF-8 to the wide text of the Win32 calls ("Invalid UTF-8 text" when it is not UTF-8).
std::wstring wide_text(std::string_view utf8);

// Wide text of the Win32 calls to UTF-8 ("Invalid Windows path" for an unpaired surrogate).
std::string utf8_text(std::wstring_view wide);

// The absolute path in the "\\?\" form when it is too long for the plain one, else the path as it is.
std::wstring extended_path(const std::filesystem::path& path);

// The absolute path in the plain form, for what takes no "\\?\" form (a process's current folder, the paths of a
// shell link): as it is when it has at most `limit` characters, else its short name where the volume keeps short
// names and that fits; else empty.
std::wstring plain_path_within(const std::filesystem::path& path, std::size_t limit);

// The long form of a path that names an existing file or folder (short names expanded), else the path as it is.
std::wstring long_path_of(const std::wstring& path);

}  // namespace tessavon::setup::platform
