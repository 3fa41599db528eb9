// LZ77+Huffman encoding: match finding over a 64 KiB window, then one code table and bit stream per block.
#include "package_builder/xpress_huffman_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/xpress_huffman.h"
#include "package_builder/huffman_code.h"

namespace tessavon::setup {
namespace {

constexpr unsigned hash_bits = 16;
constexpr std::uint32_t no_position = 0xFFFFFFFF;
constexpr unsigned max_chain = 24;
constexpr std::uint64_t nice_length = 256;
// The length field holds at most 65535 + 3; a block is shorter anyway.
constexpr std::uint64_t max_match = 65535 + xpress_min_match;
constexpr unsigned end_of_data = 256;

struct Match {
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
};

// Hash chains over the last 65536 positions: `head` by hash of three bytes, `previous` by position.
class MatchFinder {
public:
    explicit MatchFinder(ByteView input)
        : data_(input.data()), size_(input.size()), head_(1u << hash_bits, no_position), previous_(65536) {}

    // Inserts every position before `end` not inserted yet.
    void insert_until(std::uint64_t end) {
        end = std::min(end, size_ >= 3 ? size_ - 2 : 0);
        for (; inserted_ < end; ++inserted_) {
            std::uint32_t& slot = head_[hash(inserted_)];
            previous_[inserted_ & 0xFFFF] = slot;
            slot = static_cast<std::uint32_t>(inserted_);
        }
    }

    // The longest earlier match at `position` of at most `limit` bytes (`position` itself not inserted yet).
    Match find(std::uint64_t position, std::uint64_t limit) const {
        Match best;
        if (limit < xpress_min_match || position + xpress_min_match > size_) return best;
        std::uint64_t best_length = xpress_min_match - 1;
        const std::uint8_t* here = data_ + position;
        std::uint32_t candidate = head_[hash(position)];
        for (unsigned depth = 0; depth < max_chain && candidate != no_position; ++depth) {
            const std::uint64_t distance = position - candidate;
            if (distance > xpress_max_offset) break;
            const std::uint8_t* there = data_ + candidate;
            if (there[best_length] == here[best_length] && there[0] == here[0] && there[1] == here[1]) {
                std::uint64_t length = common_length(there, here, limit);
                if (length > best_length) {
                    best_length = length;
                    best.length = static_cast<std::uint32_t>(length);
                    best.offset = static_cast<std::uint32_t>(distance);
                    if (length >= nice_length || length == limit) break;
                }
            }
            candidate = previous_[candidate & 0xFFFF];
        }
        // A short match far away costs more bits than its literals.
        if (best.length == xpress_min_match && best.offset > 8192) best = Match{};
        return best;
    }

private:
    std::uint32_t hash(std::uint64_t position) const {
        const std::uint8_t* p = data_ + position;
        std::uint32_t value = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
        return (value * 2654435761u) >> (32 - hash_bits);
    }

    static std::uint64_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t limit) {
        std::uint64_t length = 0;
        while (length + 8 <= limit) {
            std::uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return length + static_cast<std::uint64_t>(__builtin_ctzll(x ^ y) / 8);
            length += 8;
        }
        while (length < limit && a[length] == b[length]) ++length;
        return length;
    }

    const std::uint8_t* data_;
    std::uint64_t size_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> previous_;
    std::uint64_t inserted_ = 0;
};

// A literal (length 0, value the byte) or a match (length and offset).
struct Item {
    std::uint32_t length;
    std::uint32_t value;
};

unsigned log2_floor(std::uint32_t value) {
    return 31 - static_cast<unsigned>(__builtin_clz(value));
}

unsigned match_symbol(const Item& item) {
    const std::uint32_t length_field = std::min<std::uint32_t>(item.length - xpress_min_match, 15);
    return 256 + (log2_floor(item.value) << 4) + length_field;
}

// Writes 16-bit words into two reserved slots ahead of the byte position, as the decoder reads them: it keeps
// two words buffered, so extra length bytes sit after the two words being filled.
class BitWriter {
public:
    BitWriter(Bytes& output, std::uint64_t start)
        : output_(output), next_bits_(start), next_bits2_(start + 2), next_byte_(start + 4) {}

    void bits(std::uint32_t value, unsigned count) {
        buffer_ = (buffer_ << count) | value;
        count_ += count;
        if (count_ > 16) {
            count_ -= 16;
            put_u16(next_bits_, static_cast<std::uint16_t>(buffer_ >> count_));
            next_bits_ = next_bits2_;
            next_bits2_ = next_byte_;
            next_byte_ += 2;
        }
    }

    void byte(std::uint8_t value) {
        reserve(next_byte_ + 1);
        output_[next_byte_++] = value;
    }

    void u16(std::uint16_t value) {
        put_u16(next_byte_, value);
        next_byte_ += 2;
    }

    // Writes the pending bits and the spare slot; returns where the next block starts.
    std::uint64_t finish() {
        put_u16(next_bits_, static_cast<std::uint16_t>(buffer_ << (16 - count_)));
        put_u16(next_bits2_, 0);
        return next_byte_;
    }

private:
    void reserve(std::uint64_t end) {
        if (output_.size() < end) output_.resize(std::max<std::uint64_t>(end, output_.size() * 2));
    }

    void put_u16(std::uint64_t at, std::uint16_t value) {
        reserve(at + 2);
        output_[at] = static_cast<std::uint8_t>(value);
        output_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    Bytes& output_;
    std::uint64_t next_bits_;
    std::uint64_t next_bits2_;
    std::uint64_t next_byte_;
    std::uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

// The LZ77 items of one block [start, end), found with one step of lazy evaluation.
void parse_block(ByteView input, MatchFinder& finder, std::uint64_t start, std::uint64_t end,
                 std::vector<Item>& items) {
    items.clear();
    std::uint64_t position = start;
    while (position < end) {
        Match match = finder.find(position, std::min(end - position, max_match));
        finder.insert_until(position + 1);
        while (match.length >= xpress_min_match && match.length < nice_length && position + 1 < end) {
            Match next = finder.find(position + 1, std::min(end - position - 1, max_match));
            if (next.length <= match.length) break;
            items.push_back({0, read_u8(input, position)});
            ++position;
            finder.insert_until(position + 1);
            match = next;
        }
        if (match.length >= xpress_min_match) {
            items.push_back({match.length, match.offset});
            position += match.length;
            finder.insert_until(position);
        } else {
            items.push_back({0, read_u8(input, position)});
            ++position;
        }
    }
}

std::uint64_t write_block(Bytes& output, std::uint64_t at, const std::vector<Item>& items, bool last) {
    SymbolCounts counts{};
    for (const Item& item : items) ++counts[item.length == 0 ? item.value : match_symbol(item)];
    ++counts[end_of_data];
    const CodeLengths lengths = limited_code_lengths(counts, xpress_max_code_length);
    const Codes codes = canonical_codes(lengths);

    if (output.size() < at + xpress_table_bytes) output.resize(at + xpress_table_bytes);
    for (unsigned i = 0; i < xpress_table_bytes; ++i) {
        output[at + i] = static_cast<std::uint8_t>(lengths[2 * i] | lengths[2 * i + 1] << 4);
    }
    BitWriter writer(output, at + xpress_table_bytes);
    for (const Item& item : items) {
        if (item.length == 0) {
            writer.bits(codes[item.value], lengths[item.value]);
            continue;
        }
        const unsigned symbol = match_symbol(item);
        writer.bits(codes[symbol], lengths[symbol]);
        const std::uint32_t length_field = item.length - xpress_min_match;
        if (length_field >= 15) {
            if (length_field - 15 < 255) {
                writer.byte(static_cast<std::uint8_t>(length_field - 15));
            } else {
                writer.byte(255);
                writer.u16(static_cast<std::uint16_t>(length_field));
            }
        }
        const unsigned offset_bits = log2_floor(item.value);
        writer.bits(item.value - (1u << offset_bits), offset_bits);
    }
    // The decoder stops once it has all the bytes; the end marker is for decoders that look for it.
    if (last) writer.bits(codes[end_of_data], lengths[end_of_data]);
    return writer.finish();
}

}  // namespace

Bytes encode_xpress_huffman(ByteView input) {
    Bytes output;
    output.reserve(input.size() / 2 + 1024);
    MatchFinder finder(input);
    std::vector<Item> items;
    items.reserve(xpress_block_bytes);
    std::uint64_t at = 0;
    for (std::uint64_t start = 0; start < input.size(); start += xpress_block_bytes) {
        const std::uint64_t end = std::min(input.size(), start + xpress_block_bytes);
        parse_block(input, finder, start, end, items);
        at = write_block(output, at, items, end == input.size());
    }
    output.resize(at);
    return output;
}

}  // namespace tessavon::setup
