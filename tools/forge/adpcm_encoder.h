// A PlayStation 4-bit ADPCM encoder: 28 samples per 16-byte block, filter and shift chosen per block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.h"

namespace tessavon::setup::forge {

struct AdpcmEncodeOptions {
    bool end_flag = true;  // the last block carries flag bit 0 (samples and voice lines; streams have none)
    bool loops = false;    // the last block also carries flag bit 1
    std::optional<std::size_t> loop_start_sample;  // the block holding this sample carries flag bit 2
};

// The PCM is padded with zeros to a whole number of blocks; an empty input gives one silent block.
Bytes encode_adpcm(std::span<const std::int16_t> pcm, const AdpcmEncodeOptions& options = {});

// One block encoding `samples` (28 values) with the given filter and shift from the decoder
// history (s1 newest, s2), which is advanced as the decoder would; for tests that need exact blocks.
Bytes encode_adpcm_block(std::span<const std::int16_t, 28> samples, int filter, int shift, std::uint8_t flags,
                         std::int32_t& s1, std::int32_t& s2);

}  // namespace tessavon::setup::forge
