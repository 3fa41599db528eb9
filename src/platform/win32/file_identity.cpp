// File identities through the file's handle information, in 100-nanosecond steps of the system time.
#include "platform/file_identity.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

std::int64_t ticks(LARGE_INTEGER time) {
    return static_cast<std::int64_t>(time.QuadPart);
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(extended_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO basic{};
    const bool known = GetFileInformationByHandle(handle, &information) &&
                       GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(handle);
    if (!known || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                        ticks(basic.LastWriteTime), ticks(basic.ChangeTime)};
}

PathLook look_at(const std::filesystem::path& path) {
    // The handle information follows links, so the attributes are looked at first.
    const DWORD attributes = GetFileAttributesW(extended_path(path).c_str());
    PathLook look;
    if (attributes == INVALID_FILE_ATTRIBUTES) return look;
    look.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!look.link) look.regular = file_identity(path);
    return look;
}

std::int64_t file_clock_now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

std::int64_t file_clock_steps_per_second() {
    return 10000000;
}

}  // namespace tessavon::setup::platform
