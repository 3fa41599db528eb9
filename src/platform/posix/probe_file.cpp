// The probe file through open(2), write(2) and unlink(2).
#include "platform/probe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tessavon::setup::platform {

// An empty error code means that creating, writing, closing and removing all worked. The first
// failure is the one reported, but the later steps still run, so the file is removed even after a
// failed write.
std::error_code write_probe_file(const std::filesystem::path& file) {
    const int handle = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    // Returns before the unlink, so a file that was already there is left alone.
    if (handle < 0) return {errno, std::system_category()};
    std::error_code failure;
    const char byte = 0;
    ssize_t written = -1;
    do {
        written = ::write(handle, &byte, 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) failure = {written < 0 ? errno : EIO, std::system_category()};
    if (::close(handle) != 0 && !failure && errno != EINTR) failure = {errno, std::system_category()};
    if (::unlink(file.c_str()) != 0 && !failure) failure = {errno, std::system_category()};
    return failure;
}

// Compares the category that write_probe_file() uses; the same number in another category does not
// match.
bool is_exists_error(const std::error_code& error) {
    return error.category() == std::system_category() && error.value() == EEXIST;
}

}  // namespace tessavon::setup::platform
