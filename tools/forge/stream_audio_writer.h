// Streamed audio files: 2048-byte chunks holding one ADPCM part per channel, 1, 2, 4, 8 or 16 channels.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

// Each channel is encoded without end flags and padded with silent blocks to whole chunks.
Bytes write_stream_audio(const std::vector<std::vector<std::int16_t>>& channels);

// Interleaves already encoded channels (equal lengths, a multiple of 2048 / channels each).
Bytes interleave_stream_audio(const std::vector<Bytes>& channels);

}  // namespace tessavon::setup::forge
