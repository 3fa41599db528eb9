// The game's binary lookup tables to text tables: rows byte for byte, number formats and every refusal.
#include "convert/text_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "convert/source_mutations.h"
#include "forge/text_table_writer.h"

namespace tessavon::setup {
namespace {

using namespace forge;
using testing::setup_error_message;

// Runs the four binary table converters on tables built by the forge writers and compares the
// whole text output, or the exact error message. Refusals follow one pattern: build a valid table,
// spoil one field with with_u32, cut or append, and pass the copy to setup_error_message. The
// patch offsets are written out by hand, so they must change together with the binary layouts.
// text_of turns the output bytes into a string without altering them, so a failed comparison shows
// readable rows.
std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Takes the bytes by value and returns the patched copy, so the caller's valid table can be used
// for the next case. The value is stored low byte first: 0x20020721 becomes 21 07 02 20. All four
// bytes from offset on must exist, as nothing here checks the size.
Bytes with_u32(Bytes bytes, std::uint64_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
    return bytes;
}

// Keeps the first size bytes. The size must not exceed that of the input, or the end iterator
// would be out of range.
Bytes cut(const Bytes& bytes, std::uint64_t size) {
    return Bytes(bytes.begin(), bytes.begin() + size);
}

Bytes append(Bytes bytes, std::initializer_list<std::uint8_t> extra) {
    bytes.insert(bytes.end(), extra);
    return bytes;
}

struct FailureCase {
    const char* name;
    Bytes source;
    const char* message;
};

// Speech vocabulary

TEST(SpeechVocabulary, MarksEmptyAndPunctuationWordsAsControlAndKeepsTextUnescaped) {
    // Ids are positions in the table, and control words keep theirs. The tab inside the second
    // word is written raw, so that row has one tab more than the others; the inventory and
    // interaction tables escape it instead.
    Bytes source = make_word_table({{"", "Hello\tthere", "...", ".S", shift_jis_katakana_so}, {}, {}, {}});
    EXPECT_EQ(text_of(convert_speech_vocabulary(source)),
              "TESSAVON_SPEECH_VOCABULARY\t1\n"
              "id\tkind\ttext\n"
              "0\tcontrol\t\n"
              "1\tspoken\tHello\tthere\n"
              "2\tcontrol\t...\n"
              "3\tcontrol\t.S\n"
              "4\tspoken\t\u30BD\n");
}

TEST(SpeechVocabulary, IgnoresBytesAfterTheWordArea) {
    // Neither 0xFF nor 0x80 decodes as game text, so the conversion would fail if it read past the
    // word area.
    Bytes source = make_word_table({{"a"}, {}, {}, {0xFF, 0x80, 0x00}});
    EXPECT_EQ(text_of(convert_speech_vocabulary(source)),
              "TESSAVON_SPEECH_VOCABULARY\t1\nid\tkind\ttext\n0\tspoken\ta\n");
}

TEST(SpeechVocabulary, RefusesMalformedWordTables) {
    // The header is 8 bytes, with the end offset of the word area at 0 and the word count at 4.
    // The words with their NULs take 1 + 5 + 4 = 10 bytes, so the area ends at 18.
    Bytes valid = make_word_table({{"", "word", "..."}, {}, {}, {}});
    // Count and area must agree exactly. With a count of 4 the reader runs out of bytes, and with
    // 2 the word "..." is left over, which gives a different message. A table with no spoken word
    // shares that second message.
    const FailureCase cases[] = {
        {"word area ends before the header", with_u32(valid, 0, 7), "Invalid speech word table"},
        {"word area past the file", with_u32(valid, 0, static_cast<std::uint32_t>(valid.size() + 1)),
         "Invalid speech word table"},
        {"no words", with_u32(valid, 4, 0), "Invalid speech word table"},
        {"too many words", with_u32(valid, 4, 4097), "Invalid speech word table"},
        {"more words than the area holds", with_u32(valid, 4, 4), "Unterminated speech word"},
        {"last word without its NUL", with_u32(valid, 0, static_cast<std::uint32_t>(valid.size() - 1)),
         "Unterminated speech word"},
        {"fewer words than the area holds", with_u32(valid, 4, 2), "Invalid speech word count"},
        {"only control words", make_word_table({{"", "...", ".S"}, {}, {}, {}}), "Invalid speech word count"},
        {"undecodable word", make_word_table({{"ok", "\x80"}, {}, {}, {}}), "Invalid Shift-JIS game text"},
        {"shorter than its header", Bytes{8, 0, 0, 0, 1}, "Source data extent is out of bounds"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(setup_error_message([&] { convert_speech_vocabulary(c.source); }), c.message) << c.name;
}

// Motion sounds

TEST(MotionSounds, WritesOneUnsignedCueRowPerRecord) {
    // The fourth field is reduced to 0 or 1, so 0x8000 comes out as 1. The other three are printed
    // as unsigned 16-bit numbers, hence 65535 and not -1.
    Bytes source = make_motion_sound_table({{1, 2, 3, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0x8000}, {0, 0, 0, 1}});
    EXPECT_EQ(text_of(convert_motion_sounds(source)),
              "TESSAVON_MOTION_SOUNDS\t1\n"
              "cue\t1\t2\t3\t0\n"
              "cue\t65535\t65535\t65535\t1\n"
              "cue\t0\t0\t0\t1\n");
    EXPECT_EQ(text_of(convert_motion_sounds(make_motion_sound_table({}))), "TESSAVON_MOTION_SOUNDS\t1\n");
}

TEST(MotionSounds, RefusesOtherSignaturesVersionsAndLengths) {
    Bytes valid = make_motion_sound_table({{1, 2, 3, 4}});
    Bytes other_name = valid;
    other_name[2] = 'f';
    Bytes short_name = valid;
    short_name[2] = 0;
    // The length must match the count exactly, so both a surplus byte and a missing 8-byte record
    // are refused. 0x20000000 records of 8 bytes come to 2^32 bytes, which is 0 in 32 bits.
    const FailureCase cases[] = {
        {"other signature", other_name, "Unsupported motion sound table"},
        {"signature cut by a NUL", short_name, "Unsupported motion sound table"},
        {"other version", with_u32(valid, 4, 0x20020721), "Unsupported motion sound table"},
        {"one byte long", append(valid, {0}), "Invalid motion sound length"},
        {"one record short", cut(valid, valid.size() - 8), "Invalid motion sound length"},
        {"count whose size wraps in 32 bits", with_u32(valid, 8, 0x20000000), "Invalid motion sound length"},
        {"shorter than its header", cut(valid, 6), "Source data extent is out of bounds"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(setup_error_message([&] { convert_motion_sounds(c.source); }), c.message) << c.name;
}

// Inventory

TEST(Inventory, WritesSignedValuesThenBothEscapedTexts) {
    // In Shift-JIS the katakana is the bytes 0x83 0x5C, and 0x5C alone is a backslash. Escaping
    // the raw bytes would break the character, so it must come out as a plain U+30BD while the
    // real backslash is doubled. The lowest value is written as a subtraction because 2147483648
    // doesn't fit in an int.
    std::vector<InventoryItem> items = {
        {7, {-1, 0, 2147483647}, {-2147483647 - 1, 12}, "Key\tof " + shift_jis_katakana_so, "Opens\\the\ndoor"},
        {-3, {1, 2, 3}, {4, 5}, "", shift_jis_circled_one},
    };
    EXPECT_EQ(text_of(convert_inventory(make_inventory_table(items))),
              "TESSAVON_INVENTORY\t1\n"
              "7\t-1\t0\t2147483647\t-2147483648\t12\tKey\\tof \u30BD\tOpens\\\\the\\ndoor\n"
              "-3\t1\t2\t3\t4\t5\t\t\u2460\n");
    EXPECT_EQ(text_of(convert_inventory(make_inventory_table({}))), "TESSAVON_INVENTORY\t1\n");
}

TEST(Inventory, ReadsAStringWithoutNulToTheEndOfTheFile) {
    Bytes source = make_inventory_table({{1, {}, {}, "first", "last"}});
    source.pop_back();  // the last string's NUL
    // Takes the place of the NUL, so the file keeps its size and the text runs on to the last byte
    // as "last!".
    source.push_back('!');
    EXPECT_EQ(text_of(convert_inventory(source)), "TESSAVON_INVENTORY\t1\n1\t0\t0\t0\t0\t0\tfirst\tlast!\n");
}

TEST(Inventory, RefusesMalformedTables) {
    Bytes valid = make_inventory_table({{1, {}, {}, "a", "b"}, {2, {}, {}, "c", "d"}});
    Bytes other_name = valid;
    other_name[3] = '_';
    // A 16-byte header and two 32-byte records put the first allowed string offset at 80. Each
    // record has its id at 0 and its string offsets at 16 and 20.
    const std::uint64_t table_end = 16 + 64;
    // String offsets must lie from table_end up to, but not including, the file size, so 79 and
    // valid.size() are the nearest refused values. 0x08000000 records of 32 bytes wrap to 0 in 32
    // bits, and a size check done in that width would let them through.
    const FailureCase cases[] = {
        {"other signature", other_name, "Unsupported inventory table"},
        {"other version", with_u32(valid, 4, 0x20000), "Unsupported inventory table"},
        {"records past the end", with_u32(valid, 8, 100), "Truncated inventory"},
        {"count whose size wraps in 32 bits", with_u32(valid, 8, 0x08000000), "Truncated inventory"},
        {"repeated id", with_u32(valid, 16 + 32, 1), "Duplicate inventory record"},
        {"string inside the records", with_u32(valid, 16 + 20, table_end - 1), "Invalid inventory string offset"},
        {"string at the end of the file", with_u32(valid, 16 + 16, static_cast<std::uint32_t>(valid.size())),
         "Invalid inventory string offset"},
        {"string in the header", with_u32(valid, 16 + 16, 9), "Invalid inventory string offset"},
        {"shorter than its header", cut(valid, 10), "Source data extent is out of bounds"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(setup_error_message([&] { convert_inventory(c.source); }), c.message) << c.name;

    Bytes bad_text = make_inventory_table({{1, {}, {}, "ok", "\xFF"}});
    EXPECT_EQ(setup_error_message([&] { convert_inventory(bad_text); }), "Invalid Shift-JIS game text");
}

TEST(Inventory, ChecksTheSecondStringOffsetBeforeTheFirst) {
    // The first text can't be decoded, but its offset is good. An offset error in the first two
    // checks therefore means that both offsets are tested before any text is decoded; with good
    // offsets the text error appears.
    Bytes source = make_inventory_table({{1, {}, {}, "\xFF", "b"}});
    EXPECT_EQ(setup_error_message([&] { convert_inventory(with_u32(source, 16 + 20, 0)); }),
              "Invalid inventory string offset");
    EXPECT_EQ(setup_error_message([&] { convert_inventory(with_u32(source, 16 + 16, 0)); }),
              "Invalid inventory string offset");
    EXPECT_EQ(setup_error_message([&] { convert_inventory(source); }), "Invalid Shift-JIS game text");
}

// Interactions

Interaction interaction(std::array<float, 4> floats, std::string first = "", std::string second = "") {
    // Fills the eight integers with fixed values, including -1 and the largest 32-bit one, so that
    // signed printing is tested in each row. Tests vary the floats and texts and change other
    // fields afterwards.
    Interaction record;
    record.values = {0, -1, 2, 3, 4, 5, 6, 2147483647};
    record.floats = floats;
    record.first_text = std::move(first);
    record.second_text = std::move(second);
    return record;
}

TEST(Interactions, WritesIndexSignedValuesFloatsAndEscapedTexts) {
    // The explicit length 7 keeps the three NULs in the string, which would otherwise end at
    // "Look". They must not appear in the row. Quotes pass through unchanged, while the tab is
    // escaped.
    std::vector<Interaction> records = {
        interaction({0.1f, 1.0f, 1e-05f, 123456789.0f}, std::string("Look\0\0\0", 7),
                    "Say \"hi\"\t" + shift_jis_hiragana_a),
        interaction({-0.0f, 0.0f, -2.5f, 1e9f}),
    };
    // The first column is the record's position, not a stored value: this row starts with 1 and
    // then -7.
    records[1].values[0] = -7;
    // Bytes in a record after its texts are accepted and leave no trace in the row.
    records[1].trailer = {1, 2, 3};
    EXPECT_EQ(
        text_of(convert_interactions(make_interaction_table(records))),
        "TESSAVON_INTERACTIONS\t1\n"
        "0\t0\t-1\t2\t3\t4\t5\t6\t2147483647\t0.100000001\t1\t9.99999975e-06\t123456792\tLook\tSay \"hi\"\\t\u3042\n"
        "1\t-7\t-1\t2\t3\t4\t5\t6\t2147483647\t-0\t0\t-2.5\t1e+09\t\t\n");
    EXPECT_EQ(text_of(convert_interactions(make_interaction_table({}))), "TESSAVON_INTERACTIONS\t1\n");
}

TEST(Interactions, FormatsFloatsLikePrintfWithNineSignificantDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // The form is chosen after rounding to nine digits: below 1e-4 or from 1e9 up it is
    // scientific. 0.0001f is stored slightly low and becomes 9.99999975e-05, while 0.001f stays
    // fixed. 999999999.0f has 1e9 as its nearest float, so it prints as 1e+09, but 100000000 still
    // fits in nine digits.
    const Case cases[] = {
        {0.1f, "0.100000001"},
        {1.0f, "1"},
        {1e-05f, "9.99999975e-06"},
        {123456789.0f, "123456792"},
        {-0.0f, "-0"},
        {0.0001f, "9.99999975e-05"},
        {0.001f, "0.00100000005"},
        {100000000.0f, "100000000"},
        {999999999.0f, "1e+09"},
        {-1.5f, "-1.5"},
        {std::numeric_limits<float>::max(), "3.40282347e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
        {1.0e-38f, "9.99999935e-39"},
    };
    for (const Case& c : cases) {
        Bytes source = make_interaction_table({interaction({c.value, 0, 0, 0})});
        std::string row =
            text_of(convert_interactions(source)).substr(std::string("TESSAVON_INTERACTIONS\t1\n").size());
        EXPECT_EQ(row, "0\t0\t-1\t2\t3\t4\t5\t6\t2147483647\t" + std::string(c.text) + "\t0\t0\t0\t\t\n") << c.text;
    }
}

TEST(Interactions, AgreeWithTheCLibrarysPrintfOnRandomFloatBitPatterns) {
    std::mt19937 random(51);
    std::vector<Interaction> records(1);
    std::vector<std::string> expected;
    while (expected.size() < 4000) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        // An exponent of all ones means infinity or NaN, which the converter refuses. One such
        // value would fail the whole table, so it is skipped and another is drawn.
        if ((bits & 0x7F800000u) == 0x7F800000u) continue;
        float value;
        std::memcpy(&value, &bits, 4);
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        // Four floats go in each record. The first record exists from the start, so a new one is
        // added at 4, 8 and so on, and 4000 values fill exactly 1000 records. The number of
        // expected texts is also the index of the current float, so the text is stored last.
        if (expected.size() % 4 == 0 && !expected.empty()) records.emplace_back();
        records.back().floats[expected.size() % 4] = value;
        expected.emplace_back(text);
    }
    std::string table = text_of(convert_interactions(make_interaction_table(records)));
    std::istringstream rows(table);
    std::string row;
    std::getline(rows, row);
    for (std::size_t r = 0; r < records.size(); ++r) {
        ASSERT_TRUE(std::getline(rows, row));
        std::vector<std::string> fields;
        std::istringstream split(row);
        // getline gives no field after a final tab, so a row whose second text is empty yields one
        // field fewer than it has columns. That is why only the first 13 are required below.
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        ASSERT_GE(fields.size(), 13u);
        // Field 0 is the index and 1 to 8 are the integers, so the floats are fields 9 to 12.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(fields[9 + k], expected[4 * r + k]) << "record " << r;
    }
}

TEST(Interactions, RefusesMalformedTables) {
    Bytes valid = make_interaction_table({interaction({1, 2, 3, 4}, "ab", "cd"), interaction({1, 2, 3, 4}, "e", "")});
    // The 16-byte header is followed by one 4-byte offset per record, so the first of two records
    // starts at 24 and the second's offset is stored at 20.
    const std::uint64_t first = 16 + 8;
    const std::uint64_t second = read_u32le(valid, 20);
    Bytes other_name = valid;
    other_name[0] = 'A';
    // The floats follow 32 bytes of integers, so this replaces the third one. A check of just the
    // first float would miss it.
    auto with_float_bits = [&](std::uint32_t bits) { return with_u32(valid, first + 32 + 8, bits); };
    // A record has 56 bytes of fields, with the text lengths at 48 and 52, so one placed 55 bytes
    // before the end is a byte too short. A length of 0xFFFFFFFF added to 56 wraps to 55 in 32
    // bits and would seem to fit in the record.
    const FailureCase cases[] = {
        {"other signature", other_name, "Unsupported interaction table"},
        {"other version", with_u32(valid, 4, 0x10001), "Unsupported interaction table"},
        {"more than 65536 records", with_u32(valid, 8, 65537), "Truncated interaction offsets"},
        {"offset table past the end", with_u32(valid, 8, 1000), "Truncated interaction offsets"},
        {"record inside the offset table", with_u32(valid, 16, 20), "Invalid interaction record"},
        {"records out of order", with_u32(valid, 20, static_cast<std::uint32_t>(first + 10)),
         "Invalid interaction record"},
        {"last record shorter than its fields", with_u32(valid, 20, static_cast<std::uint32_t>(valid.size() - 55)),
         "Invalid interaction record"},
        {"record past the end", with_u32(valid, 20, static_cast<std::uint32_t>(valid.size() + 4)),
         "Invalid interaction record"},
        {"infinite float", with_float_bits(0x7F800000), "Invalid authored floating point value"},
        {"negative infinite float", with_float_bits(0xFF800000), "Invalid authored floating point value"},
        {"not a number", with_float_bits(0x7FC00001), "Invalid authored floating point value"},
        {"first text past the record", with_u32(valid, first + 48, 100), "Invalid interaction string"},
        {"second text past the record", with_u32(valid, first + 52, 3), "Invalid interaction string"},
        {"length that wraps in 32 bits", with_u32(valid, second + 48, 0xFFFFFFFF), "Invalid interaction string"},
        {"shorter than its header", cut(valid, 11), "Source data extent is out of bounds"},
    };
    // Uses EXPECT, so each case runs even after a mismatch, and the name tells which one failed.
    for (const FailureCase& c : cases)
        EXPECT_EQ(setup_error_message([&] { convert_interactions(c.source); }), c.message) << c.name;

    Bytes bad_text = make_interaction_table({interaction({0, 0, 0, 0}, "\xA0")});
    EXPECT_EQ(setup_error_message([&] { convert_interactions(bad_text); }), "Invalid Shift-JIS game text");
}

TEST(TextTables, MutatedTablesEitherConvertOrFailCleanly) {
    Bytes words = make_word_table({{"", "word", shift_jis_katakana_so, "..."}, {}, {}, {}});
    Bytes motions = make_motion_sound_table({{1, 2, 3, 4}, {5, 6, 7, 0}});
    Bytes items = make_inventory_table({{1, {2, 3, 4}, {5, 6}, "a\tb", shift_jis_hiragana_a}, {2, {}, {}, "c", "d"}});
    Bytes interactions =
        make_interaction_table({interaction({0.5f, 1, 2, 3}, "x", shift_jis_circled_one), interaction({1, 2, 3, 4})});
    // Uses the default hot range, the first 64 bytes, which the helper clips to the size of the
    // source. Each call must also see at least one SetupError, so a converter that accepted every
    // mutation would fail here.
    testing::expect_only_setup_errors(
        words, [](ByteView s) { convert_speech_vocabulary(s); }, 41, 400);
    testing::expect_only_setup_errors(
        motions, [](ByteView s) { convert_motion_sounds(s); }, 42, 400);
    // The whole table is hot, because the string offsets and text lengths that steer these two
    // readers sit in each record and not just in the header.
    testing::expect_only_setup_errors(items, [](ByteView s) { convert_inventory(s); }, 43, 400, {{0, items.size()}});
    testing::expect_only_setup_errors(interactions, [](ByteView s) { convert_interactions(s); }, 44, 400,
                                      {{0, interactions.size()}});
}

}  // namespace
}  // namespace tessavon::setup
