// The process's standard error stream, written as raw UTF-8 bytes.
#pragma once

#include <string_view>

namespace tessavon::setup::platform {

// Writes the bytes in full; failures are ignored (there is nowhere left to report them).
void write_standard_error(std::string_view bytes);

}  // namespace tessavon::setup::platform
