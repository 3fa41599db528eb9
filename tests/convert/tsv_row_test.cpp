// The text-table row writer: separators, line ends and the decimal form of signed and unsigned fields.
#include "convert/tsv_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tessavon::setup {
namespace {

// Each statement builds a new row on the same string. An empty field still keeps its separator, so
// "a", "", "c" gives two tabs in a row and a trailing empty field leaves a tab before the line
// feed.
TEST(TsvRow, SeparatesFieldsWithOneTabAndEndsWithOneLineFeed) {
    std::string text;
    TsvRow(text).field("only").end();
    TsvRow(text).field("a").field("").field("c").end();
    TsvRow(text).field("last empty").field("").end();
    TsvRow(text).field(std::string("from a string")).field(std::string_view("view")).end();
    EXPECT_EQ(text, "only\na\t\tc\nlast empty\t\nfrom a string\tview\n");
}

// The 8-bit values must come out as digits, not as characters, and the smallest 32-bit value has a
// magnitude that a signed 32-bit integer cannot hold.
TEST(TsvRow, WritesUnsignedValuesAsUnsignedAndSignedValuesWithTheirSign) {
    std::string text;
    TsvRow(text)
        .field(std::uint32_t{0})
        .field(std::numeric_limits<std::uint32_t>::max())
        .field(std::uint16_t{65535})
        .field(std::uint8_t{255})
        .field(std::int32_t{-1})
        .field(std::numeric_limits<std::int32_t>::min())
        .field(std::int8_t{-128})
        .field(std::int32_t{42})
        .end();
    EXPECT_EQ(text, "0\t4294967295\t65535\t255\t-1\t-2147483648\t-128\t42\n");
}

// A new row starts without a tab even though the string is not empty.
TEST(TsvRow, AppendsToTextThatIsAlreadyThere) {
    std::string text = "TESSAVON_X\t1\n";
    TsvRow row(text);
    row.field(7u);
    row.field("seven");
    row.end();
    EXPECT_EQ(text, "TESSAVON_X\t1\n7\tseven\n");
}

}  // namespace
}  // namespace tessavon::setup
