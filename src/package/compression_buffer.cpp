// Reading the Compression API's buffer: header checks, stored chunks copied, the others decoded in place.
#include "package/compression_buffer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/error.h"
#include "package/crc32.h"
#include "package/xpress_huffman.h"

namespace tessavon::setup {
namespace {

// Validates the fixed header before allocating output, then walks length-prefixed chunks with one
// cursor in the input and one in the output. Each chunk fills a known share of the output, either
// by a plain copy or through the Huffman decoder. Errors found here share this one failure, so
// callers cannot tell a bad header from a bad chunk.
[[noreturn]] void fail() {
    throw SetupError("Cannot extract setup package file");
}

}  // namespace

std::uint8_t compression_header_check(ByteView header) {
    ByteView fields = subview(header, 0, compression_header_bytes);
    std::uint32_t crc = crc32_update(0, subview(fields, 0, compression_check_offset));
    // Continuing the CRC over the 17 bytes after offset 6 gives the same value as one pass over
    // the 23 joined bytes.
    crc = crc32_update(
        crc, subview(fields, compression_check_offset + 1, compression_header_bytes - compression_check_offset - 1));
    return static_cast<std::uint8_t>(crc & 0xFF);
}

Bytes decompress_buffer(ByteView buffer, std::uint64_t size) {
    if (buffer.size() < compression_header_bytes) fail();
    for (std::size_t i = 0; i < compression_signature.size(); ++i) {
        if (read_u8(buffer, i) != compression_signature[i]) fail();
    }
    if (read_u8(buffer, 4) != compression_header_bytes || read_u8(buffer, 5) != 0 ||
        read_u8(buffer, 7) != compression_algorithm_xpress_huffman ||
        read_u8(buffer, compression_check_offset) != compression_header_check(buffer)) {
        fail();
    }
    if (read_u64le(buffer, 8) != size) fail();
    const std::uint64_t chunk_size = read_u64le(buffer, 16);
    // With a zero chunk size, produced would never advance.
    if (chunk_size == 0 && size != 0) fail();

    Bytes output(size);
    std::uint64_t position = compression_header_bytes;
    std::uint64_t produced = 0;
    while (produced < size) {
        // For size 100000 and chunk size 65536, the chunks yield 65536 and then 34464 bytes.
        const std::uint64_t expected = std::min(chunk_size, size - produced);
        if (!extent_fits(buffer.size(), position, 4)) fail();
        const std::uint32_t length = read_u32le(buffer, position);
        position += 4;
        if (!extent_fits(buffer.size(), position, length)) fail();
        ByteView chunk = subview(buffer, position, length);
        // No flag marks a stored chunk; a length equal to its decoded size is the only sign.
        if (length == expected) {
            std::memcpy(output.data() + produced, chunk.data(), length);
        } else {
            decode_xpress_huffman(chunk, std::span<std::uint8_t>(output.data() + produced, expected));
        }
        produced += expected;
        position += length;
    }
    // An empty buffer may still carry one empty chunk.
    if (size == 0 && buffer.size() - position == 4 && read_u32le(buffer, position) == 0) position += 4;
    if (position != buffer.size()) fail();
    return output;
}

}  // namespace tessavon::setup
