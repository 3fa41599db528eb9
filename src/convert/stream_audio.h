// Streamed interleaved ADPCM audio to 16-bit PCM.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// Interleaved little-endian 16-bit PCM.
Bytes decode_stream(ByteView source, std::uint32_t channels);

}  // namespace tessavon::setup
