// Reading a file through CreateFileW and ReadFile.
#include "platform/file_reading.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

FileReader::FileReader(const std::filesystem::path& path) {
    HANDLE handle =
        CreateFileW(extended_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    opened_ = handle != INVALID_HANDLE_VALUE;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FileReader::~FileReader() {
    if (opened_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::int64_t FileReader::read(std::uint8_t* buffer, std::size_t size) {
    if (!opened_) return -1;
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, asked, &got, nullptr)) return -1;
    return got;
}

}  // namespace tessavon::setup::platform
