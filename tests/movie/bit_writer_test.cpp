// BitWriter writes fields most significant bit first and refuses values wider than their field.
#include "movie/bit_writer.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Checks the exact bytes BitWriter produces for fields that cross byte boundaries, for alignment,
// for whole byte runs and for refused values. Here 3 + 9 + 1 + 32 = 45 bits fill six bytes, the
// last ending in three zero bits.
TEST(BitWriter, PacksFieldsAcrossByteBoundaries) {
    BitWriter writer;
    writer.put(0b101, 3);
    writer.put(0x1FF, 9);
    writer.put(0, 1);
    writer.put(0xABCDEF01u, 32);
    EXPECT_EQ(writer.bytes(), (Bytes{0xBF, 0xF5, 0x5E, 0x6F, 0x78, 0x08}));
}

TEST(BitWriter, AlignLeavesTheRestOfTheByteZeroAndStartsANewOne) {
    BitWriter writer;
    writer.put(1, 1);
    writer.align();
    writer.put(1, 1);
    writer.align();
    // Already at a byte boundary, so this second align must not add an empty byte.
    writer.align();
    writer.put(0xFF, 8);
    EXPECT_EQ(writer.bytes(), (Bytes{0x80, 0x80, 0xFF}));
}

TEST(BitWriter, ZeroBitsWriteNothing) {
    BitWriter writer;
    writer.put(0, 0);
    EXPECT_TRUE(writer.bytes().empty());
}

TEST(BitWriter, PutBytesContinuesAtTheBitPosition) {
    BitWriter shifted;
    shifted.put(0b0000101, 7);
    shifted.put_bytes(Bytes{0xAB, 0xCD});
    BitWriter by_fields;
    by_fields.put(0b0000101, 7);
    by_fields.put(0xAB, 8);
    by_fields.put(0xCD, 8);
    EXPECT_EQ(shifted.bytes(), by_fields.bytes());
    // Seven bits come first, so each following byte is split: 0000101 and the top bit of 0xAB make
    // 0x0B.
    EXPECT_EQ(shifted.bytes(), (Bytes{0x0B, 0x57, 0x9A}));
}

TEST(BitWriter, RefusesValuesTooWideForTheirField) {
    struct Case {
        std::uint32_t value;
        unsigned bits;
    };
    // A field of no bits takes nothing but zero, and a width of 33 is refused even for zero.
    for (Case c : {Case{2, 1}, Case{256, 8}, Case{1, 0}, Case{0, 33}, Case{0x1000, 12}}) {
        BitWriter writer;
        try {
            writer.put(c.value, c.bits);
            ADD_FAILURE() << c.value << " in " << c.bits << " bits was accepted";
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), "Invalid MPEG header field");
        }
    }
    BitWriter writer;
    // The largest values that still fit: 32 + 12 = 44 bits, which occupy six bytes.
    writer.put(0xFFFFFFFFu, 32);
    writer.put(0xFFF, 12);
    EXPECT_EQ(writer.bytes().size(), 6u);
}

}  // namespace
}  // namespace tessavon::setup
