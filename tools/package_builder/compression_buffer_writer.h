// Writing the Compression API's buffer format around our encoder's output.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// The 24-byte header for `size` uncompressed bytes cut into chunks of `chunk_size` bytes.
Bytes compression_header(std::uint64_t size, std::uint64_t chunk_size);

// The whole of `data` as one chunk: compressed when that is smaller, else stored as it is.
Bytes compress_buffer(ByteView data);

}  // namespace tessavon::setup
