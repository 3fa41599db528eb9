// A PlayStation 4-bit ADPCM encoder: 28 samples per 16-byte block, filter and shift chosen per block.
#include "forge/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "forge/rounding.h"

namespace tessavon::setup::forge {
namespace {

// Compresses PCM by trial: each block of samples is encoded with several filter and shift pairs,
// and the pair with the smallest squared error is packed. A cheap first pass estimates the shift
// from the largest residual, then full trials around that estimate measure the real error. The
// last two decoded samples carry over from one block to the next, so blocks must be encoded in
// order.
constexpr std::int32_t filter_f0[5] = {0, 60, 115, 98, 122};
// Both tables count in 64ths: filter 1 with s1 = 1000 predicts (60000 + 32) >> 6 = 938.
constexpr std::int32_t filter_f1[5] = {0, 0, -52, -55, -60};
constexpr std::size_t block_samples = 28;

struct Trial {
    std::array<std::int8_t, block_samples> nibbles{};
    std::int64_t error = 0;
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
};

// Encodes with the decoder's own arithmetic (rounded prediction, clamping) so that the chosen
// nibbles are the best ones for what the decoder will really produce.
Trial try_block(std::span<const std::int16_t, block_samples> samples, int filter, int shift, std::int32_t s1,
                std::int32_t s2, std::int64_t give_up) {
    Trial trial;
    for (std::size_t i = 0; i < block_samples; ++i) {
        std::int32_t predicted = (s1 * filter_f0[filter] + s2 * filter_f1[filter] + 32) >> 6;
        // The residual in steps of 2^(12 - shift), rounded.
        const std::int64_t wanted = round_divide((samples[i] - predicted) * (std::int64_t{1} << shift), 4096);
        // With shift 8 a step is 16, so a residual of 100 gives nibble 6 and decodes as 96;
        // residuals beyond the nibble range saturate.
        auto nibble = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, -8, 7));
        std::int32_t value = std::clamp(predicted + ((nibble * 4096) >> shift), -32768, 32767);
        std::int64_t miss = samples[i] - value;
        trial.error += miss * miss;
        trial.nibbles[i] = static_cast<std::int8_t>(nibble);
        s2 = s1;
        s1 = value;
        // A trial cut short here has incomplete nibbles and history. The caller drops it, since it
        // accepts nothing but a strictly smaller error.
        if (trial.error >= give_up) break;
    }
    trial.s1 = s1;
    trial.s2 = s2;
    return trial;
}

// The smallest step whose nibble range still covers the largest residual of an ideal prediction.
int estimated_shift(std::span<const std::int16_t, block_samples> samples, int filter, std::int32_t s1,
                    std::int32_t s2) {
    std::int32_t peak = 0;
    for (std::size_t i = 0; i < block_samples; ++i) {
        std::int32_t predicted = (s1 * filter_f0[filter] + s2 * filter_f1[filter] + 32) >> 6;
        peak = std::max(peak, std::abs(samples[i] - predicted));
        s2 = s1;
        // The input stands in for the decoded history here, so the estimate can be slightly off;
        // the caller therefore also tries its neighbours.
        s1 = samples[i];
    }
    // A peak of 100 stops at shift 8, because 7 * 8 = 56 is too small and 7 * 16 = 112 covers it.
    // A peak above 28672 ends at shift 0.
    int shift = 12;
    while (shift > 0 && 7 * (std::int64_t{1} << (12 - shift)) < peak) --shift;
    return shift;
}

Bytes pack_block(const Trial& trial, int filter, int shift, std::uint8_t flags) {
    Bytes block(16);
    block[0] = static_cast<std::uint8_t>((filter << 4) | shift);
    block[1] = flags;
    for (std::size_t i = 0; i < block_samples; ++i) {
        // Keeps the low four bits of the two's complement value, so -3 is stored as 13.
        auto nibble = static_cast<std::uint8_t>(trial.nibbles[i] & 15);
        block[2 + i / 2] |= static_cast<std::uint8_t>(i % 2 ? nibble << 4 : nibble);
    }
    return block;
}

}  // namespace

// The filter must be 0 to 4, as it indexes the coefficient tables.
Bytes encode_adpcm_block(std::span<const std::int16_t, 28> samples, int filter, int shift, std::uint8_t flags,
                         std::int32_t& s1, std::int32_t& s2) {
    Trial trial = try_block(samples, filter, shift, s1, s2, std::numeric_limits<std::int64_t>::max());
    s1 = trial.s1;
    s2 = trial.s2;
    return pack_block(trial, filter, shift, flags);
}

Bytes encode_adpcm(std::span<const std::int16_t> pcm, const AdpcmEncodeOptions& options) {
    std::size_t blocks = std::max<std::size_t>(1, (pcm.size() + block_samples - 1) / block_samples);
    Bytes out;
    out.reserve(blocks * 16);
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::array<std::int16_t, block_samples> samples{};
        for (std::size_t i = 0; i < block_samples && b * block_samples + i < pcm.size(); ++i) {
            samples[i] = pcm[b * block_samples + i];
        }
        // Try every filter with the shifts around the one its residuals call for; keep the best.
        Trial best;
        best.error = std::numeric_limits<std::int64_t>::max();
        int best_filter = 0;
        int best_shift = 0;
        for (int filter = 0; filter < 5; ++filter) {
            int estimate = estimated_shift(samples, filter, s1, s2);
            for (int shift = std::max(0, estimate - 1); shift <= std::min(12, estimate + 1); ++shift) {
                Trial trial = try_block(samples, filter, shift, s1, s2, best.error);
                // Ties keep the earlier pair: a silent first block takes filter 0 and shift 11,
                // the first pair tried.
                if (trial.error < best.error) {
                    best = trial;
                    best_filter = filter;
                    best_shift = shift;
                }
            }
        }
        std::uint8_t flags = 0;
        if (options.loop_start_sample && *options.loop_start_sample / block_samples == b) flags |= 4;
        // The loop bit depends on the end flag; without that flag, loops has no effect.
        if (b + 1 == blocks && options.end_flag) flags |= options.loops ? 3 : 1;
        Bytes block = pack_block(best, best_filter, best_shift, flags);
        out.insert(out.end(), block.begin(), block.end());
        // The history is what the decoder will hold, not the input, so coding errors do not build
        // up unseen.
        s1 = best.s1;
        s2 = best.s2;
    }
    return out;
}

}  // namespace tessavon::setup::forge
