// The two inputs fixed when the executable is built: the embedded package and the supported disc.
#pragma once

#include <optional>
#include <string>

#include "core/bytes.h"

namespace tessavon::setup::platform {

// The package embedded in the executable (resource 201 on Windows), or none when this binary carries none.
std::optional<ByteView> embedded_package();

// Digest text of the supported boot executable; empty when this binary carries none.
std::string supported_elf_sha256();

}  // namespace tessavon::setup::platform
