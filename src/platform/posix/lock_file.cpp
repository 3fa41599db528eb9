// Exclusive creation with open(2).
#include "platform/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.h"
#include "platform/system_error_text.h"

namespace tessavon::setup::platform {

// O_EXCL makes the check and the creation one step, so of two processes racing for the path only
// one gets a handle. The caller owns it and ends it with close_file().
int create_exclusive_file(const std::filesystem::path& path, const std::string& exists_message) {
    int handle = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (handle >= 0) return handle;
    // Saved at once, since later calls may change errno.
    int code = errno;
    require(code != EEXIST, exists_message);
    throw SetupError("Cannot create " + path.string() + ": " + system_error_text(code));
}

void close_file(int handle) {
    ::close(handle);
}

}  // namespace tessavon::setup::platform
