// IPU strips become MPEG-2 slices behind a sequence header that loads the movie's intra matrix.
#include "movie/ipu_to_mpeg2.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/error.h"
#include "movie/bit_writer.h"

namespace tessavon::setup {
namespace {

// Checks the descriptor of one IPU picture, writes the MPEG-2 headers for it, then copies each
// strip's bits behind a slice start code and closes the stream with an end code. The position q
// moves through the payload once: descriptor, optional matrix, strips, zero padding. The matrix
// lives with the caller between calls, so pictures have to be converted in stream order for one
// without a matrix to get the latest one.
constexpr std::array<std::uint8_t, 4> strip_terminator = {0x00, 0x00, 0x01, 0xB0};

// Start codes must begin on a byte boundary, so the writer has to be aligned before this is
// called.
void put_start_code(BitWriter& writer, std::uint8_t code) {
    writer.put(0x000001, 24);
    writer.put(code, 8);
}

// Width and height get 12 bits each, so a size of 4096 or more fails in BitWriter::put.
void write_sequence_header(BitWriter& writer, std::uint32_t width, std::uint32_t height, const Bytes& intra_matrix) {
    put_start_code(writer, 0xB3);
    writer.put(width, 12);
    writer.put(height, 12);
    writer.put(1, 4);         // square samples
    writer.put(5, 4);         // 30 frames per second
    writer.put(0x3FFFF, 18);  // variable bit rate
    writer.put(1, 1);
    writer.put(112, 10);  // VBV buffer size
    writer.put(0, 1);
    // The flag tells the decoder whether 64 matrix bytes follow; with 0 it falls back to the
    // standard's default intra matrix.
    writer.put(intra_matrix.empty() ? 0 : 1, 1);
    for (std::uint8_t value : intra_matrix) writer.put(value, 8);
    writer.put(0, 1);
    writer.align();
}

void write_sequence_extension(BitWriter& writer) {
    put_start_code(writer, 0xB5);
    writer.put(1, 4);
    writer.put(0x48, 8);  // Main profile, Main level
    writer.put(1, 1);     // progressive
    writer.put(1, 2);     // 4:2:0
    // This field and the next are the high bits of width and height; they are zero because the
    // 12-bit fields of the sequence header hold the full size.
    writer.put(0, 2);
    writer.put(0, 2);
    writer.put(0, 12);
    writer.put(1, 1);
    writer.put(0, 8);
    writer.put(0, 1);
    writer.put(0, 2);
    writer.put(0, 5);
    writer.align();
}

void write_picture_header(BitWriter& writer) {
    put_start_code(writer, 0x00);
    writer.put(0, 10);
    writer.put(1, 3);  // intra
    // All ones is the VBV delay that goes with a variable bit rate.
    writer.put(0xFFFF, 16);
    writer.put(0, 1);
    writer.align();
}

// Carries the descriptor's coding choices over to the decoder: bits 0-1 are the DC precision, bit
// 6 the quantiser scale type, bit 5 the intra VLC table and bit 4 the scan order. Flags 0x62 give
// precision code 2, then 1, 1, 0. The 34 bits written here end inside a byte, so the caller aligns
// before its next start code.
void write_picture_coding_extension(BitWriter& writer, std::uint32_t flags) {
    put_start_code(writer, 0xB5);
    writer.put(8, 4);
    writer.put(0xFFFF, 16);
    writer.put(flags & 3u, 2);  // intra DC precision
    writer.put(3, 2);           // frame picture
    writer.put(0, 1);
    writer.put(1, 1);  // frame DCT only, as the IPU codes it
    writer.put(0, 1);
    writer.put((flags >> 6) & 1u, 1);
    writer.put((flags >> 5) & 1u, 1);
    writer.put((flags >> 4) & 1u, 1);
    writer.put(0, 1);
    writer.put(1, 1);
    writer.put(1, 1);
    writer.put(0, 1);
}

}  // namespace

std::uint64_t find_strip_terminator(ByteView payload, std::uint64_t from) {
    // Look for the 01 of each candidate with memchr, then check the bytes around it.
    const std::uint64_t size = payload.size();
    // p is the place of the 01 byte, so starting two past `from` keeps both leading zeros inside
    // the searched range.
    std::uint64_t p = from + 2;
    while (p + 1 < size) {
        // The last byte is left out of the search so that p + 1 can be read. In 05 00 00 01 B0
        // from 0, the 01 is found at 3 and 1 is returned.
        const void* found = std::memchr(payload.data() + p, 0x01, size - 1 - p);
        if (found == nullptr) break;
        p = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(found) - payload.data());
        if (payload.data()[p - 1] == 0 && payload.data()[p - 2] == 0 && payload.data()[p + 1] == 0xB0) return p - 2;
        ++p;
    }
    return size;
}

Bytes ipu_to_mpeg2(ByteView payload, std::uint32_t width, std::uint32_t height, Bytes& intra_matrix) {
    std::uint32_t total_size = read_u32le(payload, 0);
    std::uint32_t body_size = read_u32le(payload, 4);
    std::uint32_t flags = read_u32le(payload, 8);
    std::uint32_t matrix_flag = read_u32le(payload, 12);
    // The sum is made in 64 bits, so a huge body size cannot wrap round and match the total.
    bool descriptor_valid = total_size == payload.size() && std::uint64_t{body_size} + 16 == total_size &&
                            (flags == 0x60 || flags == 0x62) && (matrix_flag == 0 || matrix_flag == 1);
    require(descriptor_valid, "Unsupported VSF2 descriptor");

    std::uint64_t q = vsf2_descriptor_bytes;
    if (matrix_flag == 1) {
        ByteView matrix = subview(payload, q, intra_matrix_bytes);
        // MPEG-2 forbids zero as a quantiser value; the check comes before the caller's matrix is
        // replaced.
        require(std::find(matrix.begin(), matrix.end(), 0) == matrix.end(), "Invalid quantization matrix");
        intra_matrix.assign(matrix.begin(), matrix.end());
        q += intra_matrix_bytes;
    }

    BitWriter writer;
    write_sequence_header(writer, width, height, intra_matrix);
    write_sequence_extension(writer);
    write_picture_header(writer);
    write_picture_coding_extension(writer, flags);

    // One strip covers 16 rows and becomes one slice, numbered from 1: height 448 needs 28
    // terminators.
    for (std::uint32_t strip = 0; strip < height / 16; ++strip) {
        std::uint64_t terminator = find_strip_terminator(payload, q);
        require(terminator < payload.size(), "Missing IPU strip terminator");
        writer.align();
        writer.put(0x000001, 24);
        writer.put(strip + 1, 8);
        // Quantiser scale code 1, no extra slice information, and the first macroblock's address increment.
        writer.put(0b0000101, 7);
        // The slice header leaves 7 bits used, so each strip byte puts its top bit in the current
        // byte and 7 bits in a new one. The terminator itself is not copied.
        writer.put_bytes(subview(payload, q, terminator - q));
        q = terminator + strip_terminator.size();
    }
    writer.align();
    ByteView rest = subview(payload, q, payload.size() - q);
    require(std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; }), "Nonzero IPU padding");
    writer.put(0x000001B7, 32);
    return writer.take();
}

}  // namespace tessavon::setup
