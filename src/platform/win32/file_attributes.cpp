// File attributes through GetFileAttributesW and SetFileAttributesW.
#include "platform/file_attributes.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace fs = std::filesystem;

namespace tessavon::setup::platform {
namespace {

// The attributes SetFileAttributesW takes; the others (compressed, encrypted, sparse, reparse point and the
// like) belong to the file's contents and stay as they are.
constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY |
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

// "Normal" is valid only alone: it goes when any other attribute is set, and stands in for none.
DWORD settable_form(DWORD attributes) {
    attributes &= settable;
    if ((attributes & ~FILE_ATTRIBUTE_NORMAL) != 0) return attributes & ~FILE_ATTRIBUTE_NORMAL;
    return FILE_ATTRIBUTE_NORMAL;
}

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

std::uint32_t file_attributes(const fs::path& path) {
    DWORD attributes = GetFileAttributesW(extended_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw fs::filesystem_error("status", path, last_error());
    return attributes;
}

bool is_hidden(std::uint32_t attributes) {
    return (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool may_be_hidden_backup(std::uint32_t attributes) {
    return is_hidden(attributes);
}

void hide_backup(const fs::path& backup, std::uint32_t attributes) {
    SetFileAttributesW(extended_path(backup).c_str(), settable_form(attributes | FILE_ATTRIBUTE_HIDDEN));
}

void restore_file_attributes(const fs::path& path, std::uint32_t attributes, std::error_code& error) {
    error.clear();
    if (!SetFileAttributesW(extended_path(path).c_str(), settable_form(attributes))) error = last_error();
}

void unhide_restored_backup(const fs::path& path) {
    const std::wstring wide = extended_path(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_HIDDEN) == 0) return;
    SetFileAttributesW(wide.c_str(), settable_form(attributes & ~FILE_ATTRIBUTE_HIDDEN));
}

bool is_read_only(std::uint32_t attributes) {
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void remove_own_file(const fs::path& path, std::error_code& error) {
    fs::remove(path, error);
    if (!error) return;
    // DeleteFileW refuses a read-only file: the attribute goes, and comes back when the file still cannot be
    // deleted (a hard link shares it with every other name of the file).
    const std::wstring wide = extended_path(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    SetFileAttributesW(wide.c_str(), settable_form(attributes & ~FILE_ATTRIBUTE_READONLY));
    fs::remove(path, error);
    if (error) SetFileAttributesW(wide.c_str(), settable_form(attributes));
}

void clear_read_only(const fs::path& path) {
    const std::wstring wide = extended_path(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw fs::filesystem_error("permissions", path, last_error());
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    if (!SetFileAttributesW(wide.c_str(), settable_form(attributes & ~FILE_ATTRIBUTE_READONLY)))
        throw fs::filesystem_error("permissions", path, last_error());
}

}  // namespace tessavon::setup::platform
