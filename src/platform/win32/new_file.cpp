// A new file through CreateFileW, GetFileInformationByHandle and WriteFile.
#include "platform/new_file.h"

#include <windows.h>

#include "core/error.h"
#include "core/text.h"
#include "platform/system_error_text.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {

NewFile::NewFile(const std::filesystem::path& path) : path_(path) {
    HANDLE handle = CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    require(handle != INVALID_HANDLE_VALUE, "Cannot write " + path_to_utf8(path));
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    identify();
}

std::unique_ptr<NewFile> NewFile::create_new(const std::filesystem::path& path) {
    // CREATE_NEW fails where a file of that name stands.
    HANDLE handle = CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    std::unique_ptr<NewFile> file(new NewFile);
    file->path_ = path;
    file->handle_ = reinterpret_cast<std::intptr_t>(handle);
    file->identify();
    return file;
}

void NewFile::identify() {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), &information))
        fail(static_cast<int>(GetLastError()));
    number_ = {information.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// Windows writes cached data back on its own schedule and offers no request to start it early.
void NewFile::start_writeback() {}

NewFile::~NewFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void NewFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, piece, &written, nullptr))
            fail(static_cast<int>(GetLastError()));
        if (written == 0) fail(ERROR_WRITE_FAULT);
        bytes += written;
        size -= written;
    }
}

void NewFile::close() {
    HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    handle_ = -1;
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) fail(static_cast<int>(GetLastError()));
}

void NewFile::fail(int code) const {
    throw SetupError("Could not finish writing " + path_to_utf8(path_) + ": " + system_error_text(code));
}

}  // namespace tessavon::setup::platform
