// The running executable, from /proc/self/exe.
#include "platform/executable_path.h"

#include <unistd.h>

#include "core/error.h"

namespace tessavon::setup::platform {

// Follows the kernel's link to the running program and returns its target as a path, or fails with
// a message.
std::filesystem::path executable_path() {
    static constexpr std::size_t capacity = 32768;
    std::string buffer(capacity, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), capacity);
    // readlink cuts a long target short without an error, so a result that fills the whole buffer
    // counts as a failure.
    require(length > 0 && static_cast<std::size_t>(length) < capacity, "Cannot locate setup executable");
    buffer.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(buffer);
}

}  // namespace tessavon::setup::platform
