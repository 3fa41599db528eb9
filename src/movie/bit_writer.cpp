// Bit-level writing for the MPEG-2 headers and the shifted copy of IPU strips.
#include "movie/bit_writer.h"

#include "core/error.h"

namespace tessavon::setup {

void BitWriter::put(std::uint32_t value, unsigned bits) {
    require(bits <= 32 && (bits == 32 || value < (std::uint64_t{1} << bits)), "Invalid MPEG header field");
    while (bits > 0) {
        if (bit_position_ == 0) bytes_.push_back(0);
        unsigned room = 8 - bit_position_;
        unsigned take = bits < room ? bits : room;
        std::uint32_t chunk = (value >> (bits - take)) & ((1u << take) - 1u);
        bytes_.back() |= static_cast<std::uint8_t>(chunk << (room - take));
        bit_position_ = (bit_position_ + take) & 7u;
        bits -= take;
    }
}

void BitWriter::put_bytes(ByteView bytes) {
    if (bit_position_ == 0) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return;
    }
    // Each byte splits over the free low bits of the current byte and the high bits of a new one.
    bytes_.reserve(bytes_.size() + bytes.size());
    unsigned shift = bit_position_;
    for (std::uint8_t b : bytes) {
        bytes_.back() |= static_cast<std::uint8_t>(b >> shift);
        bytes_.push_back(static_cast<std::uint8_t>(b << (8 - shift)));
    }
}

}  // namespace tessavon::setup
