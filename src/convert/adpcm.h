// The PlayStation 4-bit ADPCM block decoder and the decoder of one terminated sample.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "core/bytes.h"

namespace tessavon::setup {

inline constexpr std::uint64_t adpcm_block_size = 16;
inline constexpr std::uint64_t adpcm_block_samples = 28;

// The two previous output samples; both start at 0 for every sample and every stream channel.
struct AdpcmState {
    std::int32_t s1 = 0;  // newest
    std::int32_t s2 = 0;
};

struct DecodedSample {
    Bytes pcm;  // little-endian signed 16-bit
    std::uint32_t loop_start = 0;
    bool looped = false;
};

// Fails with "Invalid authored ADPCM block" unless shift <= 12, filter <= 4 and flags <= 7.
void check_adpcm_block_header(ByteView block);

// Decodes the 16 bytes at `offset` of `view` and appends 28 little-endian samples to `out`.
void decode_adpcm_block(ByteView view, std::uint64_t offset, AdpcmState& state, Bytes& out);

// Decodes one already checked 16-byte block, writing sample i at `out + i * stride` (little-endian).
// For callers that place samples straight into a buffer sized in advance.
void decode_checked_adpcm_block(ByteView block, AdpcmState& state, std::uint8_t* out, std::uint64_t stride);

// A run of checked blocks decoded with one history: the blocks of `first`, then those of
// `second` (a remainder kept elsewhere, may be empty). Sample i goes to `out + i * stride`.
// `state` is read at the start and written at the end; like every decoder output it holds
// 16-bit values.
struct AdpcmRun {
    ByteView first;
    ByteView second;
    AdpcmState* state;
    std::uint8_t* out;
    std::uint64_t stride;
};

// Decodes independent runs side by side: each sample depends on the one before it, so one run
// alone leaves the processor waiting, while several runs in step keep it busy.
void decode_checked_adpcm_runs(std::span<const AdpcmRun> runs);

// The sample that starts at byte `offset` of `body`; with `terminated` it must end with an end-flagged block.
// PCM that would grow past `pcm_limit` bytes fails with OutputTooLarge(`output`) before it is decoded.
DecodedSample decode_sample(ByteView body, std::uint64_t offset, bool terminated,
                            std::uint64_t pcm_limit = std::numeric_limits<std::uint64_t>::max(),
                            std::string_view output = {});

}  // namespace tessavon::setup
