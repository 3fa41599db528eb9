// Durability through FlushFileBuffers, on a file, a folder or the volume that holds a path.
#include "platform/durability.h"

#include <windows.h>

#include "core/error.h"
#include "core/text.h"
#include "platform/system_error_text.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

[[noreturn]] void fail_flush(const std::filesystem::path& path, DWORD code) {
    throw SetupError("Cannot flush " + path_in_message(path) + ": " + system_error_text(static_cast<int>(code)));
}

// Folders open only with backup semantics; flushing needs write access to the handle.
void flush_handle_of(const std::filesystem::path& path, const std::wstring& name, DWORD flags) {
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_flush(path, GetLastError());
    BOOL flushed = FlushFileBuffers(handle);
    DWORD code = GetLastError();
    CloseHandle(handle);
    if (!flushed) fail_flush(path, code);
}

}  // namespace

void flush_file(const std::filesystem::path& path) {
    const std::wstring name = extended_path(path);
    // A read-only file opens for no writing, which FlushFileBuffers needs: the attribute goes for the flush and
    // comes back after it (a link from a cache, or a file read-only since it was written).
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        flush_handle_of(path, name, FILE_ATTRIBUTE_NORMAL);
        return;
    }
    constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                               FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    const DWORD writable = (attributes & settable) != 0 ? attributes & settable : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(name.c_str(), writable)) fail_flush(path, GetLastError());
    try {
        flush_handle_of(path, name, FILE_ATTRIBUTE_NORMAL);
    } catch (...) {
        SetFileAttributesW(name.c_str(), (attributes & settable) | FILE_ATTRIBUTE_READONLY);
        throw;
    }
    if (!SetFileAttributesW(name.c_str(), (attributes & settable) | FILE_ATTRIBUTE_READONLY))
        fail_flush(path, GetLastError());
}

void flush_folder(const std::filesystem::path& path) {
    // Windows keeps a folder's entries with the file system's own journal; opening the folder is the check
    // that it is there, and a flush that the system refuses for folders is not a failure of ours.
    HANDLE handle =
        CreateFileW(extended_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_flush(path, GetLastError());
    CloseHandle(handle);
}

void flush_file_system(const std::filesystem::path& path) {
    // Flushing a whole volume needs administrator rights, which setup does not ask for; the files written were
    // flushed one by one, so the volume of the path is only checked to be reachable.
    std::wstring name = extended_path(std::filesystem::absolute(path));
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail_flush(path, GetLastError());
}

FileSystemFlush::FileSystemFlush(const std::filesystem::path& folder) : folder_(folder) {}

FileSystemFlush::~FileSystemFlush() = default;

// FlushFileBuffers on a volume needs administrator rights: every file is flushed on its own instead.
bool FileSystemFlush::covers(const std::filesystem::path&) const {
    return false;
}

void FileSystemFlush::flush() const {
    fail_flush(folder_, ERROR_ACCESS_DENIED);
}

}  // namespace tessavon::setup::platform
