// A new file through open(2), fstat(2), write(2) and sync_file_range(2).
#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup::platform {

// Unlike create_new(), this empties a file that already exists at the path.
NewFile::NewFile(const std::filesystem::path& path) : path_(path) {
    int handle = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    require(handle >= 0, "Cannot write " + path_to_utf8(path));
    handle_ = handle;
    identify();
}

// Returns nullptr for every failed open, not only for an existing file; a failure in identify()
// throws instead.
std::unique_ptr<NewFile> NewFile::create_new(const std::filesystem::path& path) {
    // O_EXCL fails on anything at the path, a link to nothing included.
    const int handle = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (handle < 0) return nullptr;
    std::unique_ptr<NewFile> file(new NewFile);
    file->path_ = path;
    // Stored before identify() runs, so that the destructor closes the descriptor if identify()
    // throws.
    file->handle_ = handle;
    file->identify();
    return file;
}

// Asks the open descriptor, not the path, so the device and inode numbers belong to the file being
// written even if the path is renamed or replaced.
void NewFile::identify() {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) fail(errno);
    number_ = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// A close error is lost here; call close() first to learn of it.
NewFile::~NewFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void NewFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // One call may take only part: if 4096 of 10000 bytes are written, the loop goes on with
        // the remaining 5904.
        ssize_t written = ::write(static_cast<int>(handle_), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail(written == 0 ? EIO : errno);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void NewFile::start_writeback() {
    // Only starts the write-back of the pages written so far; it neither waits nor writes the metadata.
    if (handle_ >= 0) ::sync_file_range(static_cast<int>(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void NewFile::close() {
    const int handle = static_cast<int>(handle_);
    // Cleared before the close, so the destructor cannot close the same number again when fail()
    // throws, and a second close() does nothing. On Linux the descriptor is gone even after EINTR,
    // so that is neither retried nor a failure.
    handle_ = -1;
    if (handle >= 0 && ::close(handle) != 0 && errno != EINTR) fail(errno);
}

void NewFile::fail(int code) const {
    throw SetupError("Could not finish writing " + path_to_utf8(path_) + ": " + std::generic_category().message(code));
}

}  // namespace tessavon::setup::platform
