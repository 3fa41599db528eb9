// LZ77+Huffman decoding: a 15-bit code lookup per symbol, 16-bit little-endian input words.
#include "package/xpress_huffman.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/error.h"

namespace tessavon::setup {
namespace {

[[noreturn]] void fail() {
    throw SetupError("Cannot extract setup package file");
}

// One entry per 15-bit prefix of the input: symbol << 4 | code length, 0 where no code starts.
using DecodeTable = std::vector<std::uint16_t>;
constexpr unsigned table_size = 1u << xpress_max_code_length;

// The block's 512 code lengths give canonical codes: shorter codes first, equal lengths by symbol value.
void build_decode_table(ByteView lengths_bytes, DecodeTable& table) {
    std::array<std::uint8_t, xpress_symbol_count> lengths{};
    std::array<std::uint32_t, xpress_max_code_length + 1> count{};
    for (unsigned symbol = 0; symbol < xpress_symbol_count; ++symbol) {
        std::uint8_t pair = read_u8(lengths_bytes, symbol / 2);
        lengths[symbol] = static_cast<std::uint8_t>((symbol % 2 == 0) ? pair & 0x0F : pair >> 4);
        ++count[lengths[symbol]];
    }
    count[0] = 0;  // unused symbols take no code
    // An over-subscribed code would make two symbols share a prefix.
    std::uint32_t used = 0;
    for (unsigned length = 1; length <= xpress_max_code_length; ++length) {
        used += count[length] << (xpress_max_code_length - length);
    }
    if (used > table_size) fail();

    std::array<std::uint32_t, xpress_max_code_length + 1> next_code{};
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= xpress_max_code_length; ++length) {
        code = (code + count[length - 1]) << 1;
        next_code[length] = code;
    }
    std::fill(table.begin(), table.end(), 0);
    for (unsigned symbol = 0; symbol < xpress_symbol_count; ++symbol) {
        unsigned length = lengths[symbol];
        if (length == 0) continue;
        std::uint32_t span = 1u << (xpress_max_code_length - length);
        std::uint32_t first = next_code[length]++ * span;
        auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
        std::fill(table.begin() + first, table.begin() + first + span, entry);
    }
}

// The bit reader keeps 16 to 32 unread bits in `bits`, the oldest at the top, as the published decoder does;
// `position` is where the next input word or extra length byte is read.
class BitReader {
public:
    BitReader(ByteView stream, std::uint64_t position) : stream_(stream), position_(position) {
        bits_ = static_cast<std::uint32_t>(next_word()) << 16;
        bits_ |= next_word();
        extra_ = 16;
    }

    std::uint32_t peek(unsigned count) const { return count == 0 ? 0 : bits_ >> (32 - count); }

    void consume(unsigned count) {
        bits_ <<= count;
        extra_ -= static_cast<int>(count);
        if (extra_ < 0) {
            bits_ |= static_cast<std::uint32_t>(next_word()) << -extra_;
            extra_ += 16;
        }
    }

    std::uint32_t byte() {
        if (!extent_fits(stream_.size(), position_, 1)) fail();
        return read_u8(stream_, position_++);
    }

    std::uint32_t u16() {
        if (!extent_fits(stream_.size(), position_, 2)) fail();
        std::uint32_t value = read_u16le(stream_, position_);
        position_ += 2;
        return value;
    }

    std::uint32_t u32() {
        if (!extent_fits(stream_.size(), position_, 4)) fail();
        std::uint32_t value = read_u32le(stream_, position_);
        position_ += 4;
        return value;
    }

    std::uint64_t position() const { return position_; }

private:
    // Words past the end read as zero bits: an encoder may end its stream without padding words, and a stream
    // that really lacks data still fails because it cannot produce the expected bytes with a valid code.
    std::uint16_t next_word() {
        std::uint16_t word = extent_fits(stream_.size(), position_, 2) ? read_u16le(stream_, position_) : 0;
        position_ += 2;
        return word;
    }

    ByteView stream_;
    std::uint64_t position_;
    std::uint32_t bits_ = 0;
    int extra_ = 0;
};

std::uint64_t read_match_length(BitReader& reader, unsigned nibble) {
    std::uint64_t length = nibble;
    if (length == 15) {
        length = reader.byte();
        if (length == 255) {
            length = reader.u16();
            if (length == 0) length = reader.u32();
            if (length < 15) fail();
            length -= 15;
        }
        length += 15;
    }
    return length + xpress_min_match;
}

void copy_match(std::uint8_t* output, std::uint64_t size, std::uint64_t at, std::uint64_t offset,
                std::uint64_t length) {
    std::uint8_t* destination = output + at;
    const std::uint8_t* source = destination - offset;
    if (offset >= 8 && size - at >= length + 8) {
        // Whole words, never overlapping the bytes still to be read; the overrun stays inside the buffer.
        std::uint8_t* end = destination + length;
        do {
            std::memcpy(destination, source, 8);
            destination += 8;
            source += 8;
        } while (destination < end);
    } else {
        for (std::uint64_t i = 0; i < length; ++i) destination[i] = source[i];
    }
}

}  // namespace

void decode_xpress_huffman(ByteView stream, std::span<std::uint8_t> output) {
    const std::uint64_t size = output.size();
    std::uint8_t* out = output.data();
    DecodeTable table(table_size);
    std::uint64_t produced = 0;
    std::uint64_t block_start = 0;
    while (produced < size) {
        if (!extent_fits(stream.size(), block_start, xpress_table_bytes)) fail();
        build_decode_table(subview(stream, block_start, xpress_table_bytes), table);
        BitReader reader(stream, block_start + xpress_table_bytes);
        // A match may run past the block's nominal end; the next block then starts where it stopped.
        const std::uint64_t block_end = produced + xpress_block_bytes;
        while (produced < block_end && produced < size) {
            std::uint16_t entry = table[reader.peek(xpress_max_code_length)];
            unsigned length_bits = entry & 0x0F;
            if (length_bits == 0) fail();
            reader.consume(length_bits);
            unsigned symbol = entry >> 4;
            if (symbol < 256) {
                out[produced++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            symbol -= 256;
            std::uint64_t length = read_match_length(reader, symbol & 0x0F);
            unsigned offset_bits = symbol >> 4;
            std::uint64_t offset = reader.peek(offset_bits) + (std::uint64_t{1} << offset_bits);
            reader.consume(offset_bits);
            if (offset > produced || length > size - produced) fail();
            copy_match(out, size, produced, offset, length);
            produced += length;
        }
        block_start = reader.position();
    }
}

}  // namespace tessavon::setup
