// Writes the game font file in the one layout the supported disc uses.
#include "forge/font_writer.h"

#include <algorithm>

#include "forge/texture_writer.h"

namespace tessavon::setup::forge {
namespace {

// Builds the game font file from a GameFont and can make a patterned font to feed it.
// make_game_font() allocates the fixed part zeroed, overwrites fields at absolute offsets and
// appends the glyph entries last, so the file grows by two bytes per glyph. The put helpers store
// little-endian values over existing bytes and therefore need a buffer that already reaches past
// the offset.
void put_u16(Bytes& bytes, std::uint64_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::uint64_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

// Pixel (3, 1) has number 1024 + 3 = 1027; it is odd, so it goes into the high four bits of byte
// 513 and its neighbour in the low bits is kept. An x of 1024 or more would land in a later row.
void set_font_pixel(GameFont& font, std::uint32_t x, std::uint32_t y, std::uint8_t value) {
    std::uint64_t pixel = std::uint64_t{y} * font_texture_width + x;
    std::uint8_t& byte = font.texture[pixel / 2];
    byte = pixel % 2 == 0 ? static_cast<std::uint8_t>((byte & 0xF0) | (value & 15))
                          : static_cast<std::uint8_t>((byte & 0x0F) | (value << 4));
}

Bytes make_game_font(const GameFont& font) {
    Bytes bytes(font_table_offset + 128, 0);
    // 225616 / 16 - 1 = 14100 is stored.
    put_u16(bytes, 0, static_cast<std::uint16_t>(font_table_offset / 16 - 1));
    put_u16(bytes, 60, 22);
    put_u16(bytes, 62, 46);
    for (std::uint64_t i = 0; i < 32; ++i) {
        // Colour bytes are not read by setup; give them something besides zero.
        bytes[112 + 4 * i] = 0xFF;
        bytes[112 + 4 * i + 1] = 0xFF;
        bytes[112 + 4 * i + 2] = 0xFF;
        bytes[112 + 4 * i + 3] = font.stored_alpha[i];
    }
    put_u32(bytes, 288, font_texture_width);
    put_u32(bytes, 292, font_texture_height);
    // The room before the table is 225616 - 336 = 225280 bytes, exactly 512 * 440. The bound stops
    // a longer texture from running into the table; a shorter one leaves zeros.
    std::copy_n(font.texture.begin(),
                std::min<std::size_t>(font.texture.size(), font_table_offset - font_texture_offset),
                bytes.begin() + font_texture_offset);
    std::copy_n("bin 1.00", 8, bytes.begin() + font_table_offset);
    put_u32(bytes, font_table_offset + 8, 0x8140);
    put_u32(bytes, font_table_offset + 12, 1832);
    // Appending works because the buffer ends right after the 128 bytes reserved at the table
    // offset.
    for (std::uint16_t glyph : font.glyphs) append_u16le(bytes, glyph);
    return bytes;
}

GameFont patterned_game_font(std::uint32_t glyph_count, std::uint32_t seed) {
    GameFont font;
    font.texture = patterned_indices(font_texture_width / 2, font_texture_height, seed);
    Bytes alpha = patterned_palette(seed + 1);
    for (std::size_t i = 0; i < 32; ++i) font.stored_alpha[i] = alpha[i];
    font.stored_alpha[0] = 0;
    font.stored_alpha[1] = 0x80;  // doubled to the 255 cap
    font.glyphs.reserve(glyph_count);
    for (std::uint32_t g = 0; g < glyph_count; ++g) {
        // Cells in reading order on the upper sheet, then the lower; every 7th code has no glyph.
        std::uint32_t cell = g % (46 * 20 * 2);
        std::uint32_t sheet = cell / (46 * 20);
        std::uint32_t within = cell % (46 * 20);
        // For g = 967 the sheet is 1 and 47 cells remain, giving column 1, row 1 and the entry 256
        // + 2 + 1 = 259. From g = 1840 on the cells repeat.
        font.glyphs.push_back(g % 7 == 6 ? 0 : glyph_entry(within % 46, within / 46, sheet));
    }
    return font;
}

}  // namespace tessavon::setup::forge
