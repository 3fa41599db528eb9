// Exclusive creation with open(2).
#include "platform/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/error.h"

namespace tessavon::setup::platform {

// O_EXCL makes the existence test and the creation one step, so only one of two competing callers
// succeeds. The caller owns the returned handle.
int create_exclusive_file(const std::filesystem::path& path, const std::string& failure_message) {
    int handle = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    require(handle >= 0, failure_message);
    return handle;
}

// Closes the handle only; the file itself stays on disk.
void close_file(int handle) {
    ::close(handle);
}

}  // namespace tessavon::setup::platform
