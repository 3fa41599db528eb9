// The MPEG-2 rewrite of "VSF2" pictures, byte for byte, and every descriptor and strip fault.
#include "movie/ipu_to_mpeg2.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Feeds hand-built "VSF2" pictures to ipu_to_mpeg2 and compares the resulting stream byte for
// byte. The builder writes a 16-byte descriptor of four little-endian words, then an optional
// matrix, then strip data AB CD EF, the terminator 00 00 01 B0 and one zero byte of padding. Tests
// vary one part of that payload and look at the output, the error text and the matrix, which the
// caller owns and passes from picture to picture.
Bytes payload_16x16(std::uint32_t flags, std::uint32_t matrix_flag = 0, const Bytes& matrix = {}) {
    Bytes body = matrix;
    body.insert(body.end(), {0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x01, 0xB0, 0x00});
    Bytes payload;
    append_u32le(payload, static_cast<std::uint32_t>(body.size() + 16));
    append_u32le(payload, static_cast<std::uint32_t>(body.size()));
    append_u32le(payload, flags);
    append_u32le(payload, matrix_flag);
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
}

// The parts start at these offsets: sequence header 0, sequence extension 12, picture header 22,
// picture coding extension 30, slice 39 and sequence end code 47, for 51 bytes in all. In the
// slice the strip bytes follow seven header bits, so AB CD EF appears shifted as 0B 57 9B DE, with
// one zero bit at the end.
const Bytes expected_stream = {0x00, 0x00, 0x01, 0xB3, 0x01, 0x00, 0x10, 0x15, 0xFF, 0xFF, 0xE3, 0x80, 0x00,
                               0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                               0x00, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, 0x59, 0x80,
                               0x00, 0x00, 0x01, 0x01, 0x0B, 0x57, 0x9B, 0xDE, 0x00, 0x00, 0x01, 0xB7};

TEST(IpuToMpeg2, RewritesTheSmallestPictureExactly) {
    Bytes matrix;
    Bytes payload = payload_16x16(0x60);
    ASSERT_EQ(payload.size(), 24u);
    EXPECT_EQ(ipu_to_mpeg2(payload, 16, 16, matrix), expected_stream);
    EXPECT_TRUE(matrix.empty());
}

TEST(IpuToMpeg2, TenBitDcChangesOnlyThePictureCodingExtension) {
    Bytes matrix;
    Bytes expected = expected_stream;
    // Byte 36 goes from 0xF3 to 0xFB. The two bits that hold the DC precision change from 00 (8
    // bits) to 10 (10 bits), and the picture structure bits after them stay 11.
    expected[36] = 0xFB;
    EXPECT_EQ(ipu_to_mpeg2(payload_16x16(0x62), 16, 16, matrix), expected);
}

TEST(IpuToMpeg2, ACarriedMatrixIsKeptAndLoadedInStoredOrder) {
    Bytes carried(64);
    // Values 1 to 64 are all different and nonzero, so a reordered matrix would show and the check
    // for zero entries passes.
    for (int i = 0; i < 64; ++i) carried[i] = static_cast<std::uint8_t>(i + 1);
    Bytes matrix;
    Bytes stream = ipu_to_mpeg2(payload_16x16(0x60, 1, carried), 16, 16, matrix);
    EXPECT_EQ(matrix, carried);
    ASSERT_EQ(stream.size(), expected_stream.size() + 64);
    // The load flag is the second-to-last bit of the 8th header byte; the matrix follows bit-shifted by one.
    EXPECT_EQ(stream[11] & 0x02, 0x02);
    EXPECT_EQ(stream[11] & 0x01, carried[0] >> 7);
    // With the first entries 1 and 2 this byte is (1 << 1) | 0 = 2.
    EXPECT_EQ(stream[12], static_cast<std::uint8_t>((carried[0] << 1) | (carried[1] >> 7)));
    // Past the sequence header the stream is the one without a matrix.
    EXPECT_TRUE(std::equal(stream.begin() + 76, stream.end(), expected_stream.begin() + 12));

    // A later picture without a matrix loads the kept one.
    Bytes again = ipu_to_mpeg2(payload_16x16(0x60), 16, 16, matrix);
    EXPECT_EQ(again, stream);
}

TEST(IpuToMpeg2, FaultsAreRefused) {
    struct Case {
        const char* what;
        Bytes payload;
        std::uint32_t height;
        const char* message;
    };
    Bytes zero_in_matrix(64, 16);
    // The last entry, so a check that stops short of the full 64 would miss it.
    zero_in_matrix[63] = 0;
    Bytes wrong_total = payload_16x16(0x60);
    // The payload is 24 bytes and its body 8, so 25 here and 9 below each break one size word
    // while the other stays right.
    wrong_total[0] = 25;
    Bytes wrong_body = payload_16x16(0x60);
    wrong_body[4] = 9;
    Bytes nonzero_padding = payload_16x16(0x60);
    nonzero_padding.back() = 1;
    Bytes truncated_terminator = payload_16x16(0x60);
    truncated_terminator.resize(22);  // ends 00 00 01
    // The size words are corrected to the shortened payload. Otherwise the descriptor check would
    // refuse it and the terminator search would not be reached.
    truncated_terminator[0] = 22;
    truncated_terminator[4] = 6;
    Bytes short_descriptor(12);
    const std::vector<Case> cases = {
        {"flags 0x61", payload_16x16(0x61), 16, "Unsupported VSF2 descriptor"},
        {"matrix flag 2", payload_16x16(0x60, 2), 16, "Unsupported VSF2 descriptor"},
        {"total size", wrong_total, 16, "Unsupported VSF2 descriptor"},
        {"body size", wrong_body, 16, "Unsupported VSF2 descriptor"},
        {"zero in matrix", payload_16x16(0x60, 1, zero_in_matrix), 16, "Invalid quantization matrix"},
        {"second strip missing", payload_16x16(0x60), 32, "Missing IPU strip terminator"},
        {"three bytes 00 00 01 are no terminator", truncated_terminator, 16, "Missing IPU strip terminator"},
        {"nonzero padding", nonzero_padding, 16, "Nonzero IPU padding"},
        {"short descriptor", short_descriptor, 16, "Source data extent is out of bounds"},
    };
    for (const Case& c : cases) {
        Bytes matrix;
        try {
            ipu_to_mpeg2(c.payload, 16, c.height, matrix);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
        // A refused picture must leave the caller's matrix untouched, even when the fault lies in
        // the matrix the picture carries.
        EXPECT_TRUE(matrix.empty()) << c.what;
    }
}

// The search returns the offset of the first terminator at or after the start, or the payload size
// when there is none. From offset 1 just three bytes remain, so the result is 4.
TEST(IpuToMpeg2, FindsATerminatorInTheLastFourBytes) {
    Bytes payload = {0x00, 0x00, 0x01, 0xB0};
    EXPECT_EQ(find_strip_terminator(payload, 0), 0u);
    EXPECT_EQ(find_strip_terminator(payload, 1), 4u);
    Bytes near_misses = {0x00, 0x01, 0xB0, 0x00, 0x00, 0x01, 0xB1, 0x01, 0x00, 0x00, 0x00, 0x01, 0xB0, 0x07};
    // Offsets 0 and 3 begin sequences that differ from the terminator in one byte. The extra zero
    // at offset 8 checks that a run of three zeros still matches on its last two, at 9.
    EXPECT_EQ(find_strip_terminator(near_misses, 0), 9u);
    EXPECT_EQ(find_strip_terminator(near_misses, 9), 9u);
    EXPECT_EQ(find_strip_terminator(near_misses, 10), near_misses.size());
    Bytes tail = {0x11, 0x00, 0x00, 0x01};
    EXPECT_EQ(find_strip_terminator(tail, 0), 4u);
    // A start past the end also gives the size, not the start.
    EXPECT_EQ(find_strip_terminator(tail, 9), 4u);
}

}  // namespace
}  // namespace tessavon::setup
