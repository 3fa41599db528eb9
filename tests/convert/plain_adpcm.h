// A deliberately plain ADPCM decoder, one sample at a time with the format's arithmetic written
// out, and random blocks that reach every filter, every shift and both clamping limits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::testing {

struct PlainHistory {
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
};

// How often a decoding went past each 16-bit limit before clamping.
struct ClampCounts {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

// Decodes the 16-byte block at `block`, appending its 28 samples to `out`.
inline void plain_decode_block(const std::uint8_t* block, PlainHistory& history, std::vector<std::int16_t>& out,
                               ClampCounts* clamps = nullptr) {
    static constexpr std::int32_t f0[5] = {0, 60, 115, 98, 122};
    static constexpr std::int32_t f1[5] = {0, 0, -52, -55, -60};
    const int shift = block[0] & 15;
    const int filter = block[0] >> 4;
    for (int i = 0; i < 28; ++i) {
        int nibble = (block[2 + i / 2] >> (i % 2 == 0 ? 0 : 4)) & 15;
        std::int32_t n = nibble >= 8 ? nibble - 16 : nibble;
        // Floor division by 64 and by 2^shift is the arithmetic shift, written without shifts.
        std::int64_t sum = std::int64_t{history.s1} * f0[filter] + std::int64_t{history.s2} * f1[filter] + 32;
        std::int64_t predicted = sum >= 0 ? sum / 64 : -((-sum + 63) / 64);
        std::int64_t scaled = n * 4096;
        std::int64_t divisor = std::int64_t{1} << shift;
        std::int64_t step = scaled >= 0 ? scaled / divisor : -((-scaled + divisor - 1) / divisor);
        std::int64_t unclamped = predicted + step;
        if (clamps && unclamped < -32768) ++clamps->low;
        if (clamps && unclamped > 32767) ++clamps->high;
        std::int64_t value = std::clamp<std::int64_t>(unclamped, -32768, 32767);
        history.s2 = history.s1;
        history.s1 = static_cast<std::int32_t>(value);
        out.push_back(static_cast<std::int16_t>(value));
    }
}

// One random valid block. Low shifts with large nibbles push the prediction of filters 2 to 4
// past both 16-bit limits, so a run of these clamps often in both directions.
inline Bytes random_adpcm_block(std::mt19937& random, int shift, int filter, std::uint8_t flags = 0) {
    Bytes block(16, 0);
    block[0] = static_cast<std::uint8_t>(filter << 4 | shift);
    block[1] = flags;
    for (int i = 2; i < 16; ++i) block[i] = static_cast<std::uint8_t>(random());
    return block;
}

inline Bytes random_adpcm_blocks(std::mt19937& random, std::size_t count) {
    Bytes blocks;
    for (std::size_t b = 0; b < count; ++b) {
        Bytes one = random_adpcm_block(random, static_cast<int>(random() % 13), static_cast<int>(random() % 5));
        blocks.insert(blocks.end(), one.begin(), one.end());
    }
    return blocks;
}

}  // namespace tessavon::setup::testing
