// The PlayStation 4-bit ADPCM block decoder and the decoder of one terminated sample.
#include "convert/adpcm.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "convert/output_limits.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

// The standard PlayStation prediction filters (f0, f1), in 1/64.
constexpr std::int32_t filter_f0[5] = {0, 60, 115, 98, 122};
constexpr std::int32_t filter_f1[5] = {0, 0, -52, -55, -60};

constexpr std::uint8_t flag_end = 1;
constexpr std::uint8_t flag_loops = 2;
constexpr std::uint8_t flag_loop_start = 4;

// `scaled` is the nibble already placed in the top 4 bits of a 16-bit value, so that the
// arithmetic shift by `shift` gives (n << 12) >> shift with the sign of n.
inline std::int32_t next_sample(std::int32_t scaled, int shift, std::int32_t f0, std::int32_t f1, AdpcmState& state) {
    std::int32_t predicted = (state.s1 * f0 + state.s2 * f1 + 32) >> 6;
    std::int32_t value = std::clamp(predicted + (scaled >> shift), -32768, 32767);
    state.s2 = state.s1;
    state.s1 = value;
    return value;
}

inline void store_sample(std::uint8_t* out, std::int32_t value) {
    auto bits = static_cast<std::uint16_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bits, 2);  // one 16-bit store on the hot path
    } else {
        out[0] = static_cast<std::uint8_t>(bits);
        out[1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

}  // namespace

void check_adpcm_block_header(ByteView block) {
    std::uint8_t head = read_u8(block, 0);
    require((head & 15) <= 12 && (head >> 4) <= 4 && read_u8(block, 1) <= 7, "Invalid authored ADPCM block");
}

void decode_checked_adpcm_block(ByteView block, AdpcmState& state, std::uint8_t* out, std::uint64_t stride) {
    block = subview(block, 0, adpcm_block_size);
    std::uint8_t head = read_u8(block, 0);
    int shift = head & 15;
    std::int32_t f0 = filter_f0[head >> 4];
    std::int32_t f1 = filter_f1[head >> 4];
    // Work on a local copy of the state so that it stays in registers across the 28 samples.
    AdpcmState local = state;
    for (std::uint64_t i = 0; i < 14; ++i) {
        std::uint8_t pair = read_u8(block, 2 + i);
        auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(pair << 12));
        auto high = static_cast<std::int16_t>(static_cast<std::uint16_t>((pair & 0xF0) << 8));
        store_sample(out, next_sample(low, shift, f0, f1, local));
        out += stride;
        store_sample(out, next_sample(high, shift, f0, f1, local));
        out += stride;
    }
    state = local;
}

void decode_adpcm_block(ByteView view, std::uint64_t offset, AdpcmState& state, Bytes& out) {
    ByteView block = subview(view, offset, adpcm_block_size);
    check_adpcm_block_header(block);
    std::size_t end = out.size();
    out.resize(end + adpcm_block_samples * 2);
    decode_checked_adpcm_block(block, state, out.data() + end, 2);
}

namespace {

constexpr int lane_count = 8;

// One run being decoded: where its next block is and where its next sample goes.
struct Lane {
    const AdpcmRun* run = nullptr;
    ByteView blocks;  // the part of the run being read
    std::uint64_t offset = 0;
    bool in_second = false;
    std::uint8_t* out = nullptr;
    AdpcmState state;

    void start(const AdpcmRun& next) {
        run = &next;
        in_second = next.first.empty();
        blocks = in_second ? next.second : next.first;
        offset = 0;
        out = next.out;
        state = *next.state;
    }
    bool at_end() const { return offset >= blocks.size(); }
    // Moves to the next block; false (with the state stored back) when the run is done.
    bool advance() {
        offset += adpcm_block_size;
        out += adpcm_block_samples * run->stride;
        if (offset < blocks.size()) return true;
        if (!in_second && !run->second.empty()) {
            in_second = true;
            blocks = run->second;
            offset = 0;
            return true;
        }
        *run->state = state;
        return false;
    }
};

// The current block of every lane, laid out sample by sample so that one step of the decoding
// reads and writes all lanes at once. The rows beyond the 28th are room for whole-vector reads.
struct Step {
    alignas(16) std::int32_t scaled[32][lane_count];  // nibbles already shifted
    alignas(16) std::int16_t filters[lane_count][2];  // f0, f1
    alignas(16) std::int16_t history[lane_count][2];  // s1, s2
    alignas(16) std::int16_t out[32][lane_count];
};

void load_history(const Lane* lanes, Step& step) {
    for (int l = 0; l < lane_count; ++l) {
        // Outputs are clamped to 16 bits, so the history always fits them.
        step.history[l][0] = static_cast<std::int16_t>(lanes[l].state.s1);
        step.history[l][1] = static_cast<std::int16_t>(lanes[l].state.s2);
    }
}

ByteView current_block(const Lane& lane, Step& step, int l) {
    ByteView block = subview(lane.blocks, lane.offset, adpcm_block_size);
    std::uint8_t head = read_u8(block, 0);
    step.filters[l][0] = static_cast<std::int16_t>(filter_f0[head >> 4]);
    step.filters[l][1] = static_cast<std::int16_t>(filter_f1[head >> 4]);
    return block;
}

#if defined(__SSE2__) || defined(_M_X64)
// Turns eight rows of eight 16-bit values into eight columns.
inline void transpose(__m128i (&r)[8]) {
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Each lane's 28 nibbles as shifted 16-bit values, eight samples per vector, then turned into
// rows of one sample for every lane, widened to 32 bits.
inline void prepare(const Lane* lanes, Step& step) {
    __m128i samples[4][8];  // [eight-sample group][lane]
    const __m128i high_nibbles = _mm_set1_epi16(0x00F0);
    for (int l = 0; l < lane_count; ++l) {
        ByteView block = current_block(lanes[l], step, l);
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data()));
        __m128i count = _mm_cvtsi32_si128(read_u8(block, 0) & 15);
        bytes = _mm_srli_si128(bytes, 2);
        for (int half = 0; half < 2; ++half) {
            __m128i words =
                half ? _mm_unpackhi_epi8(bytes, _mm_setzero_si128()) : _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
            __m128i low = _mm_slli_epi16(words, 12);
            __m128i high = _mm_slli_epi16(_mm_and_si128(words, high_nibbles), 8);
            samples[2 * half][l] = _mm_sra_epi16(_mm_unpacklo_epi16(low, high), count);
            samples[2 * half + 1][l] = _mm_sra_epi16(_mm_unpackhi_epi16(low, high), count);
        }
    }
    for (int group = 0; group < 4; ++group) {
        transpose(samples[group]);
        for (int j = 0; j < 8; ++j) {
            __m128i row = samples[group][j];
            __m128i* target = reinterpret_cast<__m128i*>(step.scaled[8 * group + j]);
            _mm_store_si128(target, _mm_srai_epi32(_mm_unpacklo_epi16(row, row), 16));
            _mm_store_si128(target + 1, _mm_srai_epi32(_mm_unpackhi_epi16(row, row), 16));
        }
    }
}

// Four lanes per vector: each 32-bit element holds a lane's history (s1 low, s2 high), so one
// multiply-add gives s1 * f0 + s2 * f1, and packing to 16 bits with saturation is the clamp.
inline void run_step(Step& step) {
    static_assert(lane_count == 8);
    const __m128i round = _mm_set1_epi32(32);
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(step.history[0]));
    __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(step.history[4]));
    const __m128i low_filters = _mm_load_si128(reinterpret_cast<const __m128i*>(step.filters[0]));
    const __m128i high_filters = _mm_load_si128(reinterpret_cast<const __m128i*>(step.filters[4]));
    for (std::uint64_t i = 0; i < adpcm_block_samples; ++i) {
        __m128i low_sum = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(low, low_filters), round), 6);
        __m128i high_sum = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(high, high_filters), round), 6);
        low_sum = _mm_add_epi32(low_sum, _mm_load_si128(reinterpret_cast<const __m128i*>(step.scaled[i])));
        high_sum = _mm_add_epi32(high_sum, _mm_load_si128(reinterpret_cast<const __m128i*>(step.scaled[i] + 4)));
        __m128i values = _mm_packs_epi32(low_sum, high_sum);
        _mm_store_si128(reinterpret_cast<__m128i*>(step.out[i]), values);
        low = _mm_or_si128(_mm_slli_epi32(low, 16), _mm_unpacklo_epi16(values, zero));
        high = _mm_or_si128(_mm_slli_epi32(high, 16), _mm_unpackhi_epi16(values, zero));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(step.history[0]), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(step.history[4]), high);
}

// Lanes writing consecutive samples (voice lines) take their 28 samples as three vectors and a half.
inline bool store_contiguous(Lane* lanes, const Step& step) {
    for (int l = 0; l < lane_count; ++l) {
        if (lanes[l].run->stride != 2) return false;
    }
    for (int group = 0; group < 4; ++group) {
        __m128i rows[8];
        for (int j = 0; j < 8; ++j) rows[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(step.out[8 * group + j]));
        transpose(rows);
        for (int l = 0; l < lane_count; ++l) {
            auto* target = reinterpret_cast<__m128i*>(lanes[l].out + 16 * group);
            if (group < 3) {
                _mm_storeu_si128(target, rows[l]);
            } else {
                _mm_storel_epi64(target, rows[l]);  // samples 24 to 27
            }
        }
    }
    return true;
}
#else
inline void prepare(const Lane* lanes, Step& step) {
    for (int l = 0; l < lane_count; ++l) {
        ByteView block = current_block(lanes[l], step, l);
        int shift = read_u8(block, 0) & 15;
        for (std::uint64_t i = 0; i < 14; ++i) {
            std::uint8_t pair = read_u8(block, 2 + i);
            step.scaled[2 * i][l] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pair << 12)) >> shift;
            step.scaled[2 * i + 1][l] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>((pair & 0xF0) << 8)) >> shift;
        }
    }
}

inline void run_step(Step& step) {
    for (int l = 0; l < lane_count; ++l) {
        AdpcmState state{step.history[l][0], step.history[l][1]};
        for (std::uint64_t i = 0; i < adpcm_block_samples; ++i) {
            step.out[i][l] = static_cast<std::int16_t>(
                next_sample(step.scaled[i][l], 0, step.filters[l][0], step.filters[l][1], state));
        }
        step.history[l][0] = static_cast<std::int16_t>(state.s1);
        step.history[l][1] = static_cast<std::int16_t>(state.s2);
    }
}

inline bool store_contiguous(Lane*, const Step&) {
    return false;
}
#endif

// One block of every lane, decoded in step, then written to each lane's output.
inline void decode_in_step(Lane* lanes, Step& step) {
    load_history(lanes, step);
    prepare(lanes, step);
    run_step(step);
    for (int l = 0; l < lane_count; ++l) lanes[l].state = {step.history[l][0], step.history[l][1]};
    if (store_contiguous(lanes, step)) return;
    for (int l = 0; l < lane_count; ++l) {
        const std::uint64_t stride = lanes[l].run->stride;
        std::uint8_t* out = lanes[l].out;
        for (std::uint64_t i = 0; i < adpcm_block_samples; ++i, out += stride) store_sample(out, step.out[i][l]);
    }
}

void decode_lane_to_end(Lane& lane) {
    for (;;) {
        decode_checked_adpcm_block(subview(lane.blocks, lane.offset, adpcm_block_size), lane.state, lane.out,
                                   lane.run->stride);
        if (!lane.advance()) return;
    }
}

}  // namespace

void decode_checked_adpcm_runs(std::span<const AdpcmRun> runs) {
    std::size_t next = 0;
    // Runs without blocks have nothing to decode.
    auto next_run = [&](Lane& lane) {
        while (next < runs.size()) {
            const AdpcmRun& run = runs[next++];
            if (run.first.size() + run.second.size() >= adpcm_block_size) {
                lane.start(run);
                return true;
            }
        }
        return false;
    };
    Lane lanes[lane_count];
    int filled = 0;
    while (filled < lane_count && next_run(lanes[filled])) ++filled;
    if (filled == lane_count) {
        Step step{};  // rows past the 28th are read by whole-vector loads, so they start defined
        for (;;) {
            decode_in_step(lanes, step);
            int ended = -1;
            for (int l = 0; l < lane_count; ++l) {
                if (!lanes[l].advance() && !next_run(lanes[l])) ended = l;
            }
            if (ended < 0) continue;
            // Out of runs: finish the others one by one.
            for (int l = 0; l < lane_count; ++l) {
                if (l != ended && !lanes[l].at_end() && lanes[l].run) decode_lane_to_end(lanes[l]);
            }
            return;
        }
    }
    for (int l = 0; l < filled; ++l) decode_lane_to_end(lanes[l]);
}

DecodedSample decode_sample(ByteView body, std::uint64_t offset, bool terminated, std::uint64_t pcm_limit,
                            std::string_view output) {
    require(offset <= body.size(), "Sample offset is invalid");
    DecodedSample sample;
    AdpcmState state;
    std::uint64_t decoded = 0;
    for (; body.size() - offset >= adpcm_block_size; offset += adpcm_block_size) {
        check_output_size(sample.pcm.size() + adpcm_block_samples * 2, pcm_limit, output);
        std::uint8_t flags = read_u8(body, offset + 1);
        if (flags & flag_loop_start) sample.loop_start = static_cast<std::uint32_t>(decoded);
        decode_adpcm_block(body, offset, state, sample.pcm);
        decoded += adpcm_block_samples;
        if (terminated && (flags & flag_end)) {
            sample.looped = (flags & flag_loops) != 0;
            return sample;
        }
    }
    require(!terminated, "Unterminated sound-bank sample");
    return sample;
}

}  // namespace tessavon::setup
