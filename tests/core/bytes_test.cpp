// Bounded readers: every read inside the view succeeds, every read past it fails the same way.
#include "core/bytes.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Checks the little-endian readers, subview, fixed_string and the append functions on small
// buffers whose bytes differ, so a swapped order or a shifted offset changes the result. The
// refused reads go one byte too far, start past the end or ask for a length that would wrap, and
// they must all end in the same SetupError.
TEST(BoundedReaders, ReadLittleEndianValuesInsideTheView) {
    Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(read_u16le(bytes, 0), 0x0201);
    EXPECT_EQ(read_u32le(bytes, 4), 0x08070605u);
    EXPECT_EQ(read_u64le(bytes, 0), 0x0807060504030201ull);
    EXPECT_EQ(read_u32le(bytes, bytes.size() - 4), 0x08070605u);
    // Offset 8 equals the size and is accepted with length 0; offset 9 is refused below.
    EXPECT_EQ(subview(bytes, 8, 0).size(), 0u);
    EXPECT_EQ(read_u8(bytes, 7), 0x08);
    EXPECT_EQ(read_f32le(Bytes{0x00, 0x00, 0x80, 0x3F}, 0), 1.0f);
    // The leading 0xAA puts the float at an odd offset; the bytes after it form 0xC1200000, which
    // is -10.
    EXPECT_EQ(read_f32le(Bytes{0xAA, 0x00, 0x00, 0x20, 0xC1}, 1), -10.0f);
}

TEST(BoundedReaders, FailPastTheEnd) {
    Bytes bytes(8);
    auto expect_out_of_bounds = [](auto read) {
        try {
            read();
            FAIL() << "no exception";
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), "Source data extent is out of bounds");
        }
    };
    expect_out_of_bounds([&] { read_u32le(bytes, bytes.size() - 3); });
    expect_out_of_bounds([&] { read_u16le(bytes, 7); });
    expect_out_of_bounds([&] { subview(bytes, 9, 0); });
    // 4 + UINT64_MAX wraps to 3 in 64 bits, so a bounds check that simply added the two would
    // accept this.
    expect_out_of_bounds([&] { subview(bytes, 4, UINT64_MAX); });
    expect_out_of_bounds([&] { fixed_string(bytes, 4, 5); });
}

TEST(BoundedReaders, FixedStringStopsAtTheFirstNul) {
    Bytes bytes = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'};
    EXPECT_EQ(fixed_string(bytes, 0, 4), "ab");
    // The field starts on the NUL itself, so the 15 bytes after it are ignored.
    EXPECT_EQ(fixed_string(bytes, 2, 16), "");
    EXPECT_EQ(fixed_string(bytes, 3, 15), "cdefghijklmnopq");
    EXPECT_EQ(fixed_string(bytes, 0, 0), "");
    Bytes sixteen(16, 'x');
    EXPECT_EQ(fixed_string(sixteen, 0, 16), std::string(16, 'x'));
}

TEST(ByteWriters, AppendLeastSignificantByteFirst) {
    Bytes bytes;
    append_u16le(bytes, 0x1234);
    append_u32le(bytes, 0xAABBCCDD);
    EXPECT_EQ(bytes, (Bytes{0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA}));
}

}  // namespace
}  // namespace tessavon::setup
