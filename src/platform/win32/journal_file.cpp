// The journal file through WriteFile at offsets and FlushFileBuffers, into zero-filled space reserved ahead.
#include "platform/journal_file.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "platform/durability.h"
#include "platform/system_error_text.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

constexpr std::uint64_t reserve_step = 64 * 1024;

HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Writes every byte at `offset`; false with the last error set on failure.
bool write_all(HANDLE handle, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, piece, &written, &at)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

}  // namespace

JournalFile::JournalFile(const std::filesystem::path& path, std::string_view header) : path_(path) {
    // Shared for reading only: another program that deleted or renamed it would take away what a stopped run
    // needs to be finished.
    HANDLE handle = CreateFileW(extended_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail(static_cast<int>(GetLastError()));
    handle_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR);
    if (handle_ < 0) {
        CloseHandle(handle);
        DeleteFileW(extended_path(path_).c_str());
        fail(ERROR_TOO_MANY_OPEN_FILES);
    }
    try {
        append(header);
        flush_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    } catch (...) {
        discard();
        throw;
    }
}

JournalFile::~JournalFile() {
    if (handle_ >= 0) _close(handle_);
}

void JournalFile::discard() {
    _close(handle_);
    handle_ = -1;
    // Nothing was recorded in it yet, so nothing can depend on it; a journal left empty is removed by the next run.
    DeleteFileW(extended_path(path_).c_str());
}

void JournalFile::append(std::string_view record, bool wait) {
    if (end_ + record.size() > reserved_) reserve(end_ + record.size());
    std::string bytes(record);
    if (unsettled_ > end_ + bytes.size()) bytes.resize(static_cast<std::size_t>(unsettled_ - end_), '\0');
    unsettled_ = std::max(unsettled_, end_ + bytes.size());
    if (!write_all(handle_of(handle_), bytes.data(), bytes.size(), end_)) fail(static_cast<int>(GetLastError()));
    if (wait) flush();
    end_ += record.size();
    unsettled_ = end_;
}

bool JournalFile::erase_unsettled() {
    if (unsettled_ <= end_) return true;
    const std::vector<char> zeros(static_cast<std::size_t>(unsettled_ - end_), 0);
    HANDLE handle = handle_of(handle_);
    if (!write_all(handle, zeros.data(), zeros.size(), end_) || !FlushFileBuffers(handle)) return false;
    unsettled_ = end_;
    return true;
}

void JournalFile::flush() {
    if (!FlushFileBuffers(handle_of(handle_))) fail(static_cast<int>(GetLastError()));
}

void JournalFile::reserve(std::uint64_t size) {
    std::uint64_t target = (size / reserve_step + 1) * reserve_step;
    std::vector<char> zeros(static_cast<std::size_t>(target - reserved_), 0);
    HANDLE handle = handle_of(handle_);
    if (!write_all(handle, zeros.data(), zeros.size(), reserved_)) fail(static_cast<int>(GetLastError()));
    if (!FlushFileBuffers(handle)) fail(static_cast<int>(GetLastError()));
    reserved_ = target;
}

void JournalFile::fail(int code) const {
    throw SetupError("Cannot write " + path_in_message(path_) + ": " + system_error_text(code));
}

void remove_durably(const std::filesystem::path& path) {
    if (!DeleteFileW(extended_path(path).c_str())) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
        throw SetupError("Cannot remove " + path_in_message(path) + ": " + system_error_text(static_cast<int>(code)));
    }
    flush_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

}  // namespace tessavon::setup::platform
