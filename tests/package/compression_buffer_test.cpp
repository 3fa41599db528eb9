// The Compression API buffer: header checks, stored and compressed chunks, several chunks, exact sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "package/compression_buffer.h"
#include "package/crc32.h"
#include "package_builder/compression_buffer_writer.h"
#include "package_builder/xpress_huffman_encoder.h"
#include "package_fixture.h"

namespace tessavon::setup {
namespace {

using namespace package_testing;

// Exercises decompress_buffer with buffers made by the test-side writers and with headers and
// chunks assembled by hand. A buffer is a 24-byte header followed by chunks, where a chunk is a
// 32-bit little-endian length and that many bytes. The caller also passes the size it expects,
// which must agree with the data. Round trips compare the decoded bytes with the input, while
// broken buffers go through failure_of, which turns a SetupError into its message and lets other
// exceptions escape to fail the test.
std::string failure_of(ByteView buffer, std::uint64_t size) {
    try {
        decompress_buffer(buffer, size);
    } catch (const SetupError& error) {
        return error.what();
    }
    return "no failure";
}

// A buffer of several chunks of `chunk_size` bytes each, compressed when that is shorter.
Bytes chunked_buffer(ByteView data, std::uint64_t chunk_size) {
    // chunk_size must not be 0 when there is data, or the loop below would never advance.
    Bytes buffer = compression_header(data.size(), chunk_size);
    for (std::uint64_t at = 0; at < data.size(); at += chunk_size) {
        // The last piece takes what is left: 300000 bytes in chunks of 65536 give four full pieces
        // and one of 37856.
        ByteView piece = subview(data, at, std::min(chunk_size, data.size() - at));
        Bytes stream = encode_xpress_huffman(piece);
        // A tie counts as not shorter and is stored, because a chunk as long as its piece is read
        // back as a plain copy. The view points into stream, which lives until the end of this
        // pass.
        ByteView chunk = stream.size() < piece.size() ? ByteView(stream) : piece;
        append_u32le(buffer, static_cast<std::uint32_t>(chunk.size()));
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
    }
    return buffer;
}

TEST(Crc32, IsTheStandardIsoHdlcCheck) {
    EXPECT_EQ(crc32(as_bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(ByteView()), 0u);
    // Continuing from the checksum of the first part must equal one pass over the whole, so
    // callers can feed data in pieces.
    EXPECT_EQ(crc32_update(crc32(as_bytes("12345")), as_bytes("6789")), 0xCBF43926u);
}

TEST(CompressionBuffer, HeaderHasTheDocumentedLayout) {
    // Every byte of the two sizes is different, so a swapped byte order or swapped fields cannot
    // go unnoticed.
    const Bytes header = compression_header(0x0102030405060708ULL, 0x1112131415161718ULL);
    ASSERT_EQ(header.size(), 24u);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 6), (Bytes{0x0A, 0x51, 0xE5, 0xC0, 24, 0}));
    EXPECT_EQ(header[7], 4);
    EXPECT_EQ(read_u64le(header, 8), 0x0102030405060708ULL);
    EXPECT_EQ(read_u64le(header, 16), 0x1112131415161718ULL);
    // The check byte at offset 6 is left out of its own calculation: the CRC covers the other 23
    // bytes, and its lowest 8 bits are kept.
    Bytes others(header.begin(), header.begin() + 6);
    others.insert(others.end(), header.begin() + 7, header.end());
    EXPECT_EQ(header[6], crc32(others) & 0xFF);
}

TEST(CompressionBuffer, StoredChunkIsCopiedAsItIs) {
    // Bytes that are no valid stream (no table): only a copy can give them back.
    const Bytes data = {1, 2, 3, 4, 5};
    Bytes buffer = compression_header(5, 5);
    append_u32le(buffer, 5);
    buffer.insert(buffer.end(), data.begin(), data.end());
    EXPECT_EQ(decompress_buffer(buffer, 5), data);
}

TEST(CompressionBuffer, DecodesEveryChunkOfABufferOfSeveral) {
    const Bytes data = structured_bytes(300000, 21);
    // Runs from many chunks to a single one; the last size is far above the data's length and must
    // not be taken as an amount to read or allocate.
    for (std::uint64_t chunk_size : {std::uint64_t{4096}, std::uint64_t{65536}, std::uint64_t{100000},
                                     std::uint64_t{300000}, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(chunk_size);
        EXPECT_EQ(decompress_buffer(chunked_buffer(data, chunk_size), data.size()), data);
    }
    // Random bytes fill the first 5000-byte chunk and text the second, so one buffer mixes a
    // stored chunk with a compressed one.
    Bytes mixed = random_bytes(5000, 22);
    const Bytes text = text_bytes(5000, 23);
    mixed.insert(mixed.end(), text.begin(), text.end());
    EXPECT_EQ(decompress_buffer(chunked_buffer(mixed, 5000), mixed.size()), mixed);
}

TEST(CompressionBuffer, EmptyDataHasNoChunkOrOneEmptyChunk) {
    EXPECT_TRUE(decompress_buffer(compression_header(0, 0), 0).empty());
    Bytes with_empty_chunk = compression_header(0, 65536);
    append_u32le(with_empty_chunk, 0);
    EXPECT_TRUE(decompress_buffer(with_empty_chunk, 0).empty());
}

TEST(CompressionBuffer, RefusesBrokenHeadersAndChunks) {
    const Bytes data = text_bytes(20000, 24);
    const Bytes good = compress_buffer(data);
    ASSERT_EQ(decompress_buffer(good, data.size()), data);
    struct Case {
        std::string name;
        std::size_t offset;
        std::uint8_t value;
    };
    const std::vector<Case> header_cases = {
        {"signature", 0, 0x0B},      {"signature's last byte", 3, 0xC1},
        {"header length", 4, 23},    {"reserved byte", 5, 1},
        {"check byte", 6, 0},        {"algorithm", 7, 3},
        {"uncompressed size", 8, 0}, {"chunk size", 16, 0},
    };
    for (const Case& c : header_cases) {
        SCOPED_TRACE(c.name);
        Bytes broken = good;
        // Guarantees a real change: if the byte already holds the listed value, the next value is
        // used instead.
        broken[c.offset] = c.value == broken[c.offset] ? c.value + 1 : c.value;
        // A changed field keeps a matching check byte, so each field's own check is reached.
        if (c.offset != 6) broken[6] = compression_header_check(broken);
        EXPECT_EQ(failure_of(broken, data.size()), "Cannot extract setup package file");
    }
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes chunk_too_long = good;
    // Offset 24 is the low byte of the first chunk's length, right behind the header.
    chunk_too_long[24] = static_cast<std::uint8_t>(chunk_too_long[24] + 1);
    // The cut at 23 falls one byte short of a full header, and the cut at 26 leaves two of the
    // four length bytes.
    for (const auto& [name, buffer] :
         std::vector<std::pair<std::string, Bytes>>{{"short header", Bytes(good.begin(), good.begin() + 23)},
                                                    {"missing chunk length", Bytes(good.begin(), good.begin() + 26)},
                                                    {"truncated chunk", truncated},
                                                    {"byte after the last chunk", trailing},
                                                    {"chunk length past the end", chunk_too_long}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure_of(buffer, data.size()), "Cannot extract setup package file");
    }
    // The buffer is intact here; a caller's size that is off by one in either direction is enough
    // for refusal.
    EXPECT_EQ(failure_of(good, data.size() - 1), "Cannot extract setup package file");
    EXPECT_EQ(failure_of(good, data.size() + 1), "Cannot extract setup package file");
}

TEST(CompressionBuffer, WriterStoresWhatDoesNotCompress) {
    const Bytes noise = random_bytes(1000, 25);
    const Bytes buffer = compress_buffer(noise);
    EXPECT_EQ(read_u32le(buffer, 24), noise.size());
    // The payload begins at 28, after the 24-byte header and the 4-byte length.
    EXPECT_EQ(Bytes(buffer.begin() + 28, buffer.end()), noise);
    const Bytes text = text_bytes(1000, 26);
    EXPECT_LT(read_u32le(compress_buffer(text), 24), text.size());
}

}  // namespace
}  // namespace tessavon::setup
