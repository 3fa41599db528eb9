// Reading a file through open(2) and read(2).
#include "platform/file_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tessavon::setup::platform {

// A failed open does not throw; it is kept in opened_, and each later read() then returns -1.
FileReader::FileReader(const std::filesystem::path& path) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    handle_ = descriptor;
    opened_ = descriptor >= 0;
}

FileReader::~FileReader() {
    if (opened_) ::close(static_cast<int>(handle_));
}

// Returns the number of bytes read, which may be less than `size` before the end of the file, 0 at
// the end and -1 on failure.
std::int64_t FileReader::read(std::uint8_t* buffer, std::size_t size) {
    if (!opened_) return -1;
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle_), buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace tessavon::setup::platform
