// The PlayStation 4-bit ADPCM block decoder and the decoder of one terminated sample.
#include "convert/adpcm.h"

#include <algorithm>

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
    out[0] = static_cast<std::uint8_t>(bits);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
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
