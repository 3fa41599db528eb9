// The probe file through CreateFileW, WriteFile and DeleteFileW.
#include "platform/probe_file.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

}  // namespace

std::error_code write_probe_file(const std::filesystem::path& file) {
    const std::wstring path = extended_path(file);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error();
    std::error_code failure;
    const char byte = 0;
    DWORD written = 0;
    if (!WriteFile(handle, &byte, 1, &written, nullptr) || written != 1) failure = last_error();
    if (!CloseHandle(handle) && !failure) failure = last_error();
    if (!DeleteFileW(path.c_str()) && !failure) failure = last_error();
    return failure;
}

bool is_exists_error(const std::error_code& error) {
    return error.category() == std::system_category() &&
           (error.value() == ERROR_FILE_EXISTS || error.value() == ERROR_ALREADY_EXISTS);
}

}  // namespace tessavon::setup::platform
