// The process's standard output stream, written as raw UTF-8 bytes.
#pragma once

#include <string_view>

namespace tessavon::setup::platform {

// Writes the bytes in full; failures are ignored (a closed output is the reader's choice).
void write_standard_output(std::string_view bytes);

}  // namespace tessavon::setup::platform
