// The one WAV writer.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// `pcm` is little-endian signed 16-bit samples, interleaved when there are several channels.
Bytes make_wav(ByteView pcm, std::uint32_t channels, std::uint32_t rate);

}  // namespace tessavon::setup
