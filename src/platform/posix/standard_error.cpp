// Standard error through write(2), retried until every byte is out.
#include "platform/standard_error.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>

namespace tessavon::setup::platform {

void write_standard_error(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<int> standard_error_terminal_columns() {
    if (::isatty(STDERR_FILENO) != 1) return std::nullopt;
    winsize size{};
    // A terminal that does not tell its size gets the width every terminal starts with.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return static_cast<int>(size.ws_col);
}

}  // namespace tessavon::setup::platform
