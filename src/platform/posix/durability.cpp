// Durability through fsync(2) and syncfs(2).
#include "platform/durability.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.h"
#include "platform/system_error_text.h"

namespace tessavon::setup::platform {
namespace {

[[noreturn]] void fail_flush(const std::filesystem::path& path, int code) {
    throw SetupError("Cannot flush " + path.string() + ": " + system_error_text(code));
}

// Opens read-only (enough for fsync on Linux), runs `call` on the descriptor, closes it.
template <typename Call>
void with_descriptor(const std::filesystem::path& path, int flags, Call call) {
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (handle < 0) fail_flush(path, errno);
    int result = call(handle);
    int code = errno;
    ::close(handle);
    if (result != 0) fail_flush(path, code);
}

}  // namespace

void flush_file(const std::filesystem::path& path) {
    with_descriptor(path, 0, ::fsync);
}

void flush_folder(const std::filesystem::path& path) {
    with_descriptor(path, O_DIRECTORY, ::fsync);
}

void flush_file_system(const std::filesystem::path& path) {
    with_descriptor(path, 0, ::syncfs);
}

FileSystemFlush::FileSystemFlush(const std::filesystem::path& folder) : folder_(folder) {
    handle_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    struct statfs system {};
    // A FUSE file system (ntfs-3g, exFAT through FUSE) gets a syncfs that does not reach its own writes to the
    // device, so there every file is flushed by itself.
    constexpr decltype(system.f_type) fuse_magic = 0x65735546;
    if (handle_ >= 0 && ::fstat(handle_, &status) == 0 && ::fstatfs(handle_, &system) == 0 &&
        system.f_type != fuse_magic) {
        device_ = status.st_dev;
    } else if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

FileSystemFlush::~FileSystemFlush() {
    if (handle_ >= 0) ::close(handle_);
}

bool FileSystemFlush::covers(const std::filesystem::path& folder) const {
    struct stat status {};
    return handle_ >= 0 && ::stat(folder.c_str(), &status) == 0 && status.st_dev == device_;
}

void FileSystemFlush::flush() const {
    // syncfs reports the write-back failures of the file system since the descriptor was opened.
    if (handle_ < 0) fail_flush(folder_, EBADF);
    if (::syncfs(handle_) != 0) fail_flush(folder_, errno);
}

}  // namespace tessavon::setup::platform
