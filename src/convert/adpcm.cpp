// The PlayStation 4-bit ADPCM block decoder and the decoder of one terminated sample.
#include "convert/adpcm.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
inline std::int32_t next_sample(std::int32_t scaled, int shift, std::int32_t f0, std::int32_t f1,
                                AdpcmState& state) {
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

void decode_checked_adpcm_block(ByteView block, AdpcmState& state, std::uint8_t* out,
                                std::uint64_t stride) {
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

constexpr int lane_count = 4;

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

// The 28 nibbles of a block, already shifted, and its filter.
struct PreparedBlock {
    std::int32_t scaled[adpcm_block_samples];
    std::int32_t f0;
    std::int32_t f1;
};

inline void prepare(ByteView blocks, std::uint64_t offset, PreparedBlock& prepared) {
    ByteView block = subview(blocks, offset, adpcm_block_size);
    std::uint8_t head = read_u8(block, 0);
    int shift = head & 15;
    prepared.f0 = filter_f0[head >> 4];
    prepared.f1 = filter_f1[head >> 4];
    for (std::uint64_t i = 0; i < 14; ++i) {
        std::uint8_t pair = read_u8(block, 2 + i);
        prepared.scaled[2 * i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pair << 12)) >> shift;
        prepared.scaled[2 * i + 1] = static_cast<std::int16_t>(static_cast<std::uint16_t>((pair & 0xF0) << 8)) >> shift;
    }
}

// One lane's prediction chain; kept in locals so that the compiler holds it in registers.
struct Chain {
    std::int32_t s1;
    std::int32_t s2;
    std::int32_t f0;
    std::int32_t f1;

    std::int32_t next(std::int32_t scaled) {
        std::int32_t value = std::clamp(((s1 * f0 + s2 * f1 + 32) >> 6) + scaled, -32768, 32767);
        s2 = s1;
        s1 = value;
        return value;
    }
};

// One block of each of the four lanes, sample by sample in step, so that their chains overlap.
inline void decode_in_step(Lane* lanes, const PreparedBlock* prepared) {
    static_assert(lane_count == 4);
    Chain c0{lanes[0].state.s1, lanes[0].state.s2, prepared[0].f0, prepared[0].f1};
    Chain c1{lanes[1].state.s1, lanes[1].state.s2, prepared[1].f0, prepared[1].f1};
    Chain c2{lanes[2].state.s1, lanes[2].state.s2, prepared[2].f0, prepared[2].f1};
    Chain c3{lanes[3].state.s1, lanes[3].state.s2, prepared[3].f0, prepared[3].f1};
    std::uint8_t* o0 = lanes[0].out;
    std::uint8_t* o1 = lanes[1].out;
    std::uint8_t* o2 = lanes[2].out;
    std::uint8_t* o3 = lanes[3].out;
    const std::uint64_t t0 = lanes[0].run->stride;
    const std::uint64_t t1 = lanes[1].run->stride;
    const std::uint64_t t2 = lanes[2].run->stride;
    const std::uint64_t t3 = lanes[3].run->stride;
    for (std::uint64_t i = 0; i < adpcm_block_samples; ++i) {
        store_sample(o0, c0.next(prepared[0].scaled[i]));
        store_sample(o1, c1.next(prepared[1].scaled[i]));
        store_sample(o2, c2.next(prepared[2].scaled[i]));
        store_sample(o3, c3.next(prepared[3].scaled[i]));
        o0 += t0, o1 += t1, o2 += t2, o3 += t3;
    }
    lanes[0].state = {c0.s1, c0.s2};
    lanes[1].state = {c1.s1, c1.s2};
    lanes[2].state = {c2.s1, c2.s2};
    lanes[3].state = {c3.s1, c3.s2};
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
        PreparedBlock prepared[lane_count];
        for (;;) {
            for (int l = 0; l < lane_count; ++l) prepare(lanes[l].blocks, lanes[l].offset, prepared[l]);
            decode_in_step(lanes, prepared);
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

DecodedSample decode_sample(ByteView body, std::uint64_t offset, bool terminated) {
    require(offset <= body.size(), "Sample offset is invalid");
    DecodedSample sample;
    AdpcmState state;
    std::uint64_t decoded = 0;
    for (; body.size() - offset >= adpcm_block_size; offset += adpcm_block_size) {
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
