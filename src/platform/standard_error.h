// The process's standard error stream, written as raw UTF-8 bytes.
#pragma once

#include <optional>
#include <string_view>

namespace tessavon::setup::platform {

// Writes the bytes in full; failures are ignored (there is nowhere left to report them).
void write_standard_error(std::string_view bytes);

// The width in characters of the terminal that standard error writes to; none when it is not a terminal
// (a pipe, a file, nothing).
std::optional<int> standard_error_terminal_columns();

}  // namespace tessavon::setup::platform
