// Our LZ77+Huffman decoder and encoder against wimlib's XPRESS Huffman, and against streams written by hand.
#include <gtest/gtest.h>
#include <wimlib.h>

#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "package/compression_buffer.h"
#include "package/xpress_huffman.h"
#include "package_builder/compression_buffer_writer.h"
#include "package_builder/xpress_huffman_encoder.h"
#include "package_fixture.h"

namespace tessavon::setup {
namespace {

using namespace package_testing;

struct Sample {
    std::string name;
    Bytes bytes;
};

std::vector<Sample> samples_up_to_one_block() {
    return {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"two bytes", {0x00, 0xFF}},
        {"all one value", Bytes(65536, 0x41)},
        {"text", text_bytes(30011, 1)},
        {"text of exactly 65536 bytes", text_bytes(65536, 2)},
        {"random over four values", random_bytes(40000, 3, 4)},
        {"incompressible", random_bytes(65536, 4)},
        {"short incompressible", random_bytes(777, 5)},
        {"matches at every distance", structured_bytes(65536, 6)},
        {"runs and repeats", structured_bytes(20000, 7)},
    };
}

struct WimlibCompressor {
    explicit WimlibCompressor(unsigned level) {
        EXPECT_EQ(wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, 65536, level, &compressor), 0);
    }
    ~WimlibCompressor() { wimlib_free_compressor(compressor); }
    // wimlib's stream, or empty when it declines (it does for the tiniest inputs).
    Bytes compress(ByteView input) const {
        Bytes out(input.size() * 2 + 1024);
        out.resize(wimlib_compress(input.data(), input.size(), out.data(), out.size(), compressor));
        return out;
    }
    wimlib_compressor* compressor = nullptr;
};

Bytes wimlib_decompress_bytes(ByteView stream, std::size_t size) {
    wimlib_decompressor* decompressor = nullptr;
    EXPECT_EQ(wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, 65536, &decompressor), 0);
    Bytes out(size);
    const int result = wimlib_decompress(stream.data(), stream.size(), out.data(), size, decompressor);
    wimlib_free_decompressor(decompressor);
    EXPECT_EQ(result, 0) << "wimlib could not decode the stream";
    return out;
}

Bytes decode(ByteView stream, std::size_t size) {
    Bytes out(size);
    decode_xpress_huffman(stream, out);
    return out;
}

TEST(XpressHuffmanDecoder, RestoresWhatWimlibCompressed) {
    for (unsigned level : {1u, 50u, 100u}) {
        WimlibCompressor wimlib(level);
        for (const Sample& sample : samples_up_to_one_block()) {
            SCOPED_TRACE(sample.name + " at wimlib level " + std::to_string(level));
            const Bytes stream = wimlib.compress(sample.bytes);
            if (sample.bytes.size() >= 64) {
                ASSERT_FALSE(stream.empty()) << "wimlib gave no stream";
            }
            if (!stream.empty()) {
                EXPECT_EQ(decode(stream, sample.bytes.size()), sample.bytes);
            }
            // The same stream inside the Compression API framing; stored when wimlib declined.
            if (!stream.empty()) {
                ASSERT_NE(stream.size(), sample.bytes.size()) << "the chunk would read as stored";
            }
            Bytes buffer = compression_header(sample.bytes.size(), sample.bytes.size());
            if (!sample.bytes.empty()) {
                const Bytes& chunk = stream.empty() ? sample.bytes : stream;
                append_u32le(buffer, static_cast<std::uint32_t>(chunk.size()));
                buffer.insert(buffer.end(), chunk.begin(), chunk.end());
            }
            EXPECT_EQ(decompress_buffer(buffer, sample.bytes.size()), sample.bytes);
        }
    }
}

TEST(XpressHuffmanEncoder, OutputOfOneBlockDecodesWithWimlib) {
    for (const Sample& sample : samples_up_to_one_block()) {
        if (sample.bytes.empty()) continue;
        SCOPED_TRACE(sample.name);
        const Bytes stream = encode_xpress_huffman(sample.bytes);
        EXPECT_EQ(wimlib_decompress_bytes(stream, sample.bytes.size()), sample.bytes);
    }
}

TEST(XpressHuffmanEncoder, RoundTripsThroughOurDecoderUpToSeveralMebibytes) {
    std::vector<Sample> samples = samples_up_to_one_block();
    samples.push_back({"one byte past a block", text_bytes(65537, 8)});
    samples.push_back({"two blocks and a bit", structured_bytes(2 * 65536 + 1000, 9)});
    samples.push_back({"3 MiB of repeats", structured_bytes(3 << 20, 10)});
    samples.push_back({"4 MiB of text", text_bytes(4 << 20, 11)});
    samples.push_back({"1 MiB of zeros", Bytes(1 << 20, 0)});
    samples.push_back({"2 MiB incompressible", random_bytes(2 << 20, 12)});
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const Bytes stream = encode_xpress_huffman(sample.bytes);
        EXPECT_EQ(decode(stream, sample.bytes.size()), sample.bytes);
    }
}

TEST(XpressHuffmanEncoder, CompressesWhatRepeats) {
    const Bytes text = text_bytes(1 << 20, 13);
    EXPECT_LT(encode_xpress_huffman(text).size(), text.size() / 3);
    // One run of 16 blocks: little more than their 16 code tables.
    EXPECT_LT(encode_xpress_huffman(Bytes(1 << 20, 7)).size(), 16u * 300);
}

// Bits written first-to-last into 16-bit little-endian words, the first bit as the top bit of a word.
class BitString {
public:
    void put(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) bits_.push_back((value >> i) & 1);
    }
    void append_words(Bytes& out) const {
        for (std::size_t at = 0; at < bits_.size(); at += 16) {
            std::uint16_t word = 0;
            for (std::size_t i = 0; i < 16; ++i) {
                word = static_cast<std::uint16_t>(word << 1 | (at + i < bits_.size() ? bits_[at + i] : 0));
            }
            append_u16le(out, word);
        }
    }
    std::size_t size() const { return bits_.size(); }

private:
    std::vector<int> bits_;
};

// Two blocks written by hand from the published format, independent of our encoder: the second block's
// table starts after every input word that the decoder has read, including the one it read ahead.
TEST(XpressHuffmanDecoder, ReadsANewTableAfterEach65536OutputBytes) {
    Bytes stream;
    // Block 1: every literal has an 8-bit code, which canonically is the byte itself.
    stream.insert(stream.end(), 128, 0x88);
    stream.insert(stream.end(), 128, 0x00);
    Bytes expected;
    BitString first;
    for (std::size_t i = 0; i < 65536; ++i) {
        expected.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
        first.put(expected.back(), 8);
    }
    first.append_words(stream);
    // The decoder keeps two words ahead, so it has read one word more than the block's bits fill.
    append_u16le(stream, 0xABCD);
    // Block 2: all 512 symbols have 9-bit codes, each the symbol's own value.
    stream.insert(stream.end(), 256, 0x99);
    BitString second;
    for (char c : std::string("block two ")) {
        second.put(static_cast<std::uint8_t>(c), 9);
        expected.push_back(static_cast<std::uint8_t>(c));
    }
    // A match of 3 + 9 bytes at offset 60000 (15 offset bits), reaching back into block 1.
    second.put(256 + (15 << 4) + 9, 9);
    second.put(60000 - 32768, 15);
    for (int i = 0; i < 12; ++i) expected.push_back(expected[expected.size() - 60000]);
    // A match of 4 bytes at offset 1, repeating the last byte.
    second.put(256 + (0 << 4) + 1, 9);
    for (int i = 0; i < 4; ++i) expected.push_back(expected.back());
    second.put('Z', 9);
    expected.push_back('Z');
    second.append_words(stream);
    append_u16le(stream, 0);
    append_u16le(stream, 0);

    EXPECT_EQ(decode(stream, expected.size()), expected);
}

// A match may run past a block's 65536 bytes; the next block then decodes 65536 bytes from where the match
// ended, so a third block starts 3 bytes later than a fixed 65536-byte grid would put it.
TEST(XpressHuffmanDecoder, CountsEachBlockFromWhereThePreviousOneEnded) {
    Bytes stream;
    Bytes expected;
    // Block 1: all 512 symbols have 9-bit codes; 65534 literals, then a match of 5 bytes at offset 1.
    stream.insert(stream.end(), 256, 0x99);
    BitString first;
    for (std::size_t i = 0; i < 65534; ++i) {
        expected.push_back(static_cast<std::uint8_t>(i % 251));
        first.put(expected.back(), 9);
    }
    first.put(256 + 2, 9);
    for (int i = 0; i < 5; ++i) expected.push_back(expected.back());
    first.append_words(stream);
    append_u16le(stream, 0x5A5A);  // the word read ahead: the decoder keeps two words loaded
    // Block 2: 8-bit literal codes, 65536 literals.
    stream.insert(stream.end(), 128, 0x88);
    stream.insert(stream.end(), 128, 0x00);
    BitString second;
    for (std::size_t i = 0; i < 65536; ++i) {
        expected.push_back(static_cast<std::uint8_t>(i * 13 + 5));
        second.put(expected.back(), 8);
    }
    second.append_words(stream);
    append_u16le(stream, 0);
    // Block 3: 9-bit codes again.
    stream.insert(stream.end(), 256, 0x99);
    BitString third;
    for (char c : std::string("third")) {
        third.put(static_cast<std::uint8_t>(c), 9);
        expected.push_back(static_cast<std::uint8_t>(c));
    }
    third.append_words(stream);
    append_u16le(stream, 0);
    append_u16le(stream, 0);

    EXPECT_EQ(decode(stream, expected.size()), expected);
}

// A table with the given code lengths, then the given words.
Bytes stream_of(const std::vector<std::pair<unsigned, unsigned>>& lengths, const std::vector<std::uint16_t>& words,
                const Bytes& tail = {}) {
    Bytes stream(256, 0);
    for (auto [symbol, length] : lengths) stream[symbol / 2] |= static_cast<std::uint8_t>(length << (symbol % 2 * 4));
    for (std::uint16_t word : words) append_u16le(stream, word);
    stream.insert(stream.end(), tail.begin(), tail.end());
    return stream;
}

TEST(XpressHuffmanDecoder, RefusesStreamsThatCannotMakeTheExpectedBytes) {
    std::vector<std::pair<unsigned, unsigned>> all_ones;
    for (unsigned s = 0; s < 512; ++s) all_ones.push_back({s, 1});
    // 'A' = code 0, a match of length 3 at offset 1 (symbol 256) = code 1.
    const std::vector<std::pair<unsigned, unsigned>> literal_and_match = {{'A', 1}, {256, 1}};
    // 'A' = code 0, symbol 256 + 15 (length from the extra bytes, offset 1) = code 1.
    const std::vector<std::pair<unsigned, unsigned>> literal_and_long_match = {{'A', 1}, {256 + 15, 1}};
    struct Case {
        std::string name;
        Bytes stream;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"no table at all", Bytes(100, 0), 10},
        {"over-subscribed code", stream_of(all_ones, {0, 0}), 4},
        {"prefix that starts no code", stream_of({{'A', 2}}, {0xC000, 0}), 2},
        {"table of no codes", stream_of({}, {0, 0}), 1},
        {"match before the first byte", stream_of(literal_and_match, {0x8000, 0}), 3},
        {"match past the expected size", stream_of(literal_and_match, {0x4000, 0}), 3},
        {"extra length byte missing", stream_of(literal_and_long_match, {0x4000, 0}), 100},
        {"16-bit length below 15", stream_of(literal_and_long_match, {0x4000, 0}, {255, 14, 0}), 100},
        {"32-bit length missing", stream_of(literal_and_long_match, {0x4000, 0}, {255, 0, 0}), 100},
        {"second block without its table", Bytes(), 65537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = c.stream;
        if (c.name == "second block without its table") stream = encode_xpress_huffman(Bytes(65536, 1));
        Bytes out(c.size);
        try {
            decode_xpress_huffman(stream, out);
            ADD_FAILURE() << "decoded";
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), "Cannot extract setup package file");
        }
    }
}

// Whatever the stream, decoding either fills the buffer or fails with a SetupError; the sanitizer build
// checks that it never reads or writes outside the stream and the buffer.
TEST(XpressHuffmanDecoder, MutatedStreamsDecodeOrFailCleanly) {
    const Bytes text = text_bytes(70000, 51);
    const Bytes repeats = structured_bytes(40000, 52);
    const std::vector<std::pair<Bytes, Bytes>> originals = {
        {text, encode_xpress_huffman(text)},
        {repeats, encode_xpress_huffman(repeats)},
        {Bytes(text.begin(), text.begin() + 60000), WimlibCompressor(50).compress(subview(text, 0, 60000))},
    };
    std::mt19937 random(53);
    int decoded = 0;
    for (int round = 0; round < 1500; ++round) {
        const auto& [plain, original] = originals[round % originals.size()];
        Bytes stream = original;
        const unsigned kind = random() % 3;
        if (kind == 0) {
            stream.resize(random() % stream.size());
        } else {
            for (unsigned i = 0, changes = 1 + random() % 3; i < changes; ++i) {
                // Half the changes hit the first code table, where one byte changes every code.
                const std::size_t at = random() % (random() % 2 ? 256 : stream.size());
                if (kind == 1) stream[at] = static_cast<std::uint8_t>(random());
                if (kind == 2) stream[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
        }
        // Exact-size output, so any write past the end is caught by the sanitizers.
        auto output = std::make_unique<std::uint8_t[]>(plain.size());
        try {
            decode_xpress_huffman(stream, std::span<std::uint8_t>(output.get(), plain.size()));
            ++decoded;
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), "Cannot extract setup package file");
        }
    }
    EXPECT_GT(decoded, 0);
}

TEST(XpressHuffmanDecoder, StopsAtTheExpectedSizeWithoutNeedingTheEndMarker) {
    // 'A' = code 0 and the end marker (256) = code 1; eight literals and nothing after them.
    const Bytes stream = stream_of({{'A', 1}, {256, 1}}, {0x0000});
    EXPECT_EQ(decode(stream, 8), Bytes(8, 'A'));
}

}  // namespace
}  // namespace tessavon::setup
