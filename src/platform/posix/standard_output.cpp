// Standard output through write(2), retried until every byte is out.
#include "platform/standard_output.h"

#include <cerrno>
#include <unistd.h>

namespace tessavon::setup::platform {

void write_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace tessavon::setup::platform
