// The game font to "atlas.bmp" and "font.tsv": palettes, both sheets, glyph cells and the layout checks.
#include "convert/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/ffmpeg_bmp.h"
#include "convert/source_mutations.h"
#include "forge/font_writer.h"

namespace tessavon::setup {
namespace {

using forge::font_table_offset;
using forge::glyph_entry;
using testing::setup_error_message;

// Builds game fonts with the forge writer, converts them and checks the two outputs, the glyph
// table as exact text and the atlas as bytes. One texture is used twice in the atlas, once through
// each palette, the second copy 440 rows below the first. The atlas is checked at chosen pixels
// through atlas_alpha and then as a whole through FFmpeg. The failure tests start from a valid
// font and change one thing at a time.
constexpr std::uint64_t atlas_pixels_offset = 122;

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Alpha of atlas pixel (x, y), where y counts from the top of the atlas.
std::uint8_t atlas_alpha(const Bytes& bmp, std::uint32_t x, std::uint32_t y) {
    // Rows are stored bottom first, so y = 879 is the first stored row and y = 0 the last. Alpha
    // is the fourth byte of a pixel, after blue, green and red.
    return bmp[atlas_pixels_offset + ((879 - y) * 1024 + x) * 4 + 3];
}

forge::GameFont small_font() {
    forge::GameFont font;
    font.stored_alpha[0] = 0;
    font.stored_alpha[1] = 0x80;  // palette 0 entry 1, doubled past the cap
    font.stored_alpha[2] = 0x40;  // palette 0 entry 2
    font.stored_alpha[9] = 0x7F;  // stored entry 9 is palette 1 entry 1
    font.stored_alpha[10] = 0x11;
    font.stored_alpha[16] = 0x10;  // stored entry 16 is palette 0 entry 8
    font.stored_alpha[24] = 0x33;  // stored entry 24 is palette 1 entry 8
    font.texture[0] = 0x21;        // pixel 0 is 1, pixel 1 is 2
    // Pixel value 8 is the first that reaches the upper half of a palette, whose stored place is
    // exchanged with the lower half of palette 1.
    forge::set_font_pixel(font, 5, 3, 8);
    forge::set_font_pixel(font, 1023, 439, 1);
    forge::set_font_pixel(font, 1023, 0, 2);
    // The third entry, a 0 that is not the first, gets no row, so code 33090 is absent from the
    // expected table. The fourth lies at 45 * 22 = 990 and 19 * 22 = 418, the fifth at row 440 +
    // 418 = 858.
    font.glyphs = {0, 0x0103, 0, glyph_entry(45, 19, 0), glyph_entry(0, 19, 1)};
    return font;
}

TEST(GameFont, WritesTheGlyphTableInCodeOrderWithCellPositions) {
    NamedOutputs outputs = convert_font(forge::make_game_font(small_font()));
    ASSERT_EQ(outputs.size(), 2u);
    // 0x8140 is listed although its entry is 0; 0x8141's entry 0x0103 is column 1, row 1, lower sheet.
    EXPECT_EQ(text_of(outputs.at("font.tsv")),
              "TESSAVON_FONT\t1\n"
              "size\t22\n"
              "glyph\t33088\t0\t0\n"
              "glyph\t33089\t22\t462\n"
              "glyph\t33091\t990\t418\n"
              "glyph\t33092\t0\t858\n");
}

TEST(GameFont, FillsBothSheetsWithWhiteAndDoubledPaletteAlpha) {
    Bytes bmp = convert_font(forge::make_game_font(small_font())).at("atlas.bmp");
    // The size is 122 bytes before the pixels plus 1024 * 880 * 4 = 3604480.
    ASSERT_EQ(bmp.size(), 3604602u);
    EXPECT_EQ(read_u32le(bmp, 18), 1024u);
    // A positive height in a BMP means that rows run from bottom to top, which atlas_alpha relies
    // on.
    EXPECT_EQ(read_u32le(bmp, 22), 880u);
    // Compression 3 stands for channel bit masks in the BMP format.
    EXPECT_EQ(read_u32le(bmp, 30), 3u);
    // Upper sheet through palette 0: 0x80 becomes 255, 0x40 becomes 128, 0 stays 0.
    EXPECT_EQ(atlas_alpha(bmp, 0, 0), 255);
    EXPECT_EQ(atlas_alpha(bmp, 1, 0), 128);
    EXPECT_EQ(atlas_alpha(bmp, 2, 0), 0);
    EXPECT_EQ(atlas_alpha(bmp, 5, 3), 0x20);
    EXPECT_EQ(atlas_alpha(bmp, 1023, 439), 255);
    // The same pixels 440 rows lower through palette 1: 0x7F becomes 254.
    EXPECT_EQ(atlas_alpha(bmp, 0, 440), 254);
    EXPECT_EQ(atlas_alpha(bmp, 1, 440), 0x22);
    // Pixel (5, 3) holds 8; in palette 1 that is stored entry 24, so 0x33 doubles to 0x66.
    EXPECT_EQ(atlas_alpha(bmp, 5, 443), 0x66);
    EXPECT_EQ(atlas_alpha(bmp, 1023, 879), 254);
    // Colour is always white; the first stored pixel is the bottom-left one, the last the top-right.
    EXPECT_EQ(Bytes(bmp.begin() + atlas_pixels_offset, bmp.begin() + atlas_pixels_offset + 4),
              (Bytes{255, 255, 255, 0}));
    // The last stored pixel is the top right one, set to value 2 in small_font: 0x40 doubles to
    // 128.
    EXPECT_EQ(Bytes(bmp.end() - 4, bmp.end()), (Bytes{255, 255, 255, 128}));
}

TEST(GameFont, FfmpegReadsTheAtlasAsTheTwoSheetsOneAboveTheOther) {
    forge::GameFont font = forge::patterned_game_font(1832, 4);
    NamedOutputs outputs = convert_font(forge::make_game_font(font));
    auto picture = testing::decode_bmp_with_ffmpeg(outputs.at("atlas.bmp"));
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 880);
    EXPECT_EQ(picture.pixel_format, "bgra");
    std::array<std::uint8_t, 32> alpha = font.stored_alpha;
    // Exchanging stored entries 8 to 15 with 16 to 23 gives two runs of 16, one per palette.
    // Stored entry 9 moves to 17, which is palette 1 entry 1.
    std::swap_ranges(alpha.begin() + 8, alpha.begin() + 16, alpha.begin() + 16);
    // Mismatches are counted, so that a wrong atlas gives one failure and not up to 901120 of
    // them.
    int mismatches = 0;
    for (std::uint32_t y = 0; y < 880; ++y) {
        for (std::uint32_t x = 0; x < 1024; ++x) {
            std::uint64_t pixel = (y % 440) * 1024 + x;
            std::uint8_t byte = font.texture[pixel / 2];
            // Two pixels share a byte, the even one in the low four bits: 0x21 gives 1 and then 2.
            std::uint32_t value = pixel % 2 == 0 ? byte & 15 : byte >> 4;
            std::uint8_t expected = static_cast<std::uint8_t>(std::min(2 * alpha[(y / 440) * 16 + value], 255));
            const std::uint8_t* got = picture.rows[y].data() + 4 * x;
            if (got[0] != 255 || got[1] != 255 || got[2] != 255 || got[3] != expected) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The bytes are taken by value, so a case gets its own changed copy and the valid font stays as it
// was for the next one.
Bytes with_u16(Bytes bytes, std::uint64_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return bytes;
}

Bytes with_u32(Bytes bytes, std::uint64_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
    return bytes;
}

TEST(GameFont, RefusesEveryOtherLayout) {
    const Bytes valid = forge::make_game_font(small_font());
    // Only the glyph entries differ from the valid font, so a failure comes from the position
    // checks and not from the layout.
    auto glyphs = [](std::vector<std::uint16_t> entries) {
        forge::GameFont font = small_font();
        font.glyphs = std::move(entries);
        return forge::make_game_font(font);
    };
    Bytes odd = valid;
    // Glyph entries are 16 bits wide, so one extra byte leaves half an entry at the end.
    odd.push_back(0);
    Bytes short_signature = valid;
    short_signature[font_table_offset + 7] = 0;  // "bin 1.0" and a NUL
    struct Case {
        const char* name;
        Bytes source;
        const char* message;
    };
    // Column 46 would end at 46 * 22 + 22 = 1034, beyond the width of 1024. Row 20 of the lower
    // sheet starts at 440 + 440 = 880, already below the atlas. The first entry gets the same
    // check although it is listed even when 0.
    const Case cases[] = {
        {"shorter than the header", Bytes(valid.begin(), valid.begin() + 335), "Truncated game font"},
        {"other table start", with_u16(valid, 0, 14101), "Unsupported font atlas"},
        {"other texture width", with_u32(valid, 288, 512), "Unsupported font atlas"},
        {"other texture height", with_u32(valid, 292, 441), "Unsupported font atlas"},
        {"other cell size", with_u16(valid, 60, 24), "Unsupported font atlas"},
        {"other value at 62", with_u16(valid, 62, 45), "Unsupported font atlas"},
        {"other signature", with_u32(valid, font_table_offset + 4, 0x31302E32), "Unsupported font atlas"},
        {"signature cut by a NUL", short_signature, "Unsupported font atlas"},
        {"other first code", with_u32(valid, font_table_offset + 8, 0x8141), "Invalid font table"},
        {"other value at table + 12", with_u32(valid, font_table_offset + 12, 1831), "Invalid font table"},
        {"odd table length", odd, "Invalid font table"},
        {"column 46", glyphs({0, glyph_entry(46, 0, 0)}), "Font glyph outside atlas"},
        {"lower sheet row 20", glyphs({0, glyph_entry(0, 20, 1)}), "Font glyph outside atlas"},
        {"space outside the atlas", glyphs({glyph_entry(255, 63, 1)}), "Font glyph outside atlas"},
        {"table cut before its start values", Bytes(valid.begin(), valid.begin() + font_table_offset + 12),
         "Source data extent is out of bounds"},
    };
    for (const Case& c : cases) EXPECT_EQ(setup_error_message([&] { convert_font(c.source); }), c.message) << c.name;
}

TEST(GameFont, AcceptsCellsThatEndExactlyAtTheAtlasEdgesAndAnEmptyTable) {
    forge::GameFont font = small_font();
    // Both entries name the same cell: row 39 counted from the upper sheet and row 19 of the lower
    // one start at 858 and end at 880, the last allowed edge.
    font.glyphs = {glyph_entry(45, 39, 0), glyph_entry(45, 19, 1)};
    EXPECT_EQ(text_of(convert_font(forge::make_game_font(font)).at("font.tsv")),
              "TESSAVON_FONT\t1\nsize\t22\nglyph\t33088\t990\t858\nglyph\t33089\t990\t858\n");
    // A table without entries is valid and leaves only the two heading lines.
    font.glyphs.clear();
    EXPECT_EQ(text_of(convert_font(forge::make_game_font(font)).at("font.tsv")), "TESSAVON_FONT\t1\nsize\t22\n");
}

TEST(GameFont, MutatedFontsEitherConvertOrFailCleanly) {
    const Bytes valid = forge::make_game_font(small_font());
    // The ranges cover the header and everything from the glyph table on, the parts whose values
    // the layout checks read.
    testing::expect_only_setup_errors(valid, [](ByteView s) { convert_font(s); }, 21, 150,
                                      {{0, 336}, {font_table_offset, valid.size()}});
}

}  // namespace
}  // namespace tessavon::setup
