// The journal file through pwrite(2) and fdatasync(2) into zero-filled space reserved with fsync(2).
#include "platform/journal_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/durability.h"
#include "platform/system_error_text.h"

namespace tessavon::setup::platform {
namespace {

constexpr std::uint64_t reserve_step = 64 * 1024;

// Writes every byte at `offset`; false with errno set on failure.
bool write_all(int handle, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        ssize_t written = ::pwrite(handle, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace

JournalFile::JournalFile(const std::filesystem::path& path, std::string_view header) : path_(path) {
    handle_ = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    if (handle_ < 0) fail(errno);
    try {
        append(header);
        // The name itself must survive a power loss, or a later run would not know there is anything to undo.
        flush_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    } catch (...) {
        discard();
        throw;
    }
}

JournalFile::~JournalFile() {
    if (handle_ >= 0) ::close(handle_);
}

void JournalFile::discard() {
    ::close(handle_);
    handle_ = -1;
    // Nothing was recorded in it yet, so nothing can depend on it; a journal left empty is removed by the next run.
    ::unlink(path_.c_str());
}

void JournalFile::append(std::string_view record, bool wait) {
    if (end_ + record.size() > reserved_) reserve(end_ + record.size());
    // What a failed record may have left beyond this one is covered with zeros in the same write.
    std::string bytes(record);
    if (unsettled_ > end_ + bytes.size()) bytes.resize(static_cast<std::size_t>(unsettled_ - end_), '\0');
    unsettled_ = std::max(unsettled_, end_ + bytes.size());
    if (!write_all(handle_, bytes.data(), bytes.size(), end_)) fail(errno);
    if (wait) flush();
    end_ += record.size();
    unsettled_ = end_;
}

bool JournalFile::erase_unsettled() {
    if (unsettled_ <= end_) return true;
    const std::vector<char> zeros(static_cast<std::size_t>(unsettled_ - end_), 0);
    if (!write_all(handle_, zeros.data(), zeros.size(), end_) || ::fdatasync(handle_) != 0) return false;
    unsettled_ = end_;
    return true;
}

void JournalFile::flush() {
    if (::fdatasync(handle_) != 0) fail(errno);
}

void JournalFile::reserve(std::uint64_t size) {
    std::uint64_t target = (size / reserve_step + 1) * reserve_step;
    std::vector<char> zeros(static_cast<std::size_t>(target - reserved_), 0);
    if (!write_all(handle_, zeros.data(), zeros.size(), reserved_)) fail(errno);
    // The new size is metadata: one full flush here, so the records written into the space need only data flushes.
    if (::fsync(handle_) != 0) fail(errno);
    reserved_ = target;
}

void JournalFile::fail(int code) const {
    throw SetupError("Cannot write " + path_.string() + ": " + system_error_text(code));
}

void remove_durably(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) return;
        throw SetupError("Cannot remove " + path.string() + ": " + system_error_text(errno));
    }
    flush_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

}  // namespace tessavon::setup::platform
