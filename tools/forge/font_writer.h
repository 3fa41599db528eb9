// The game font file: a 4-bit 1024 x 440 texture with two alpha palettes, and a Shift-JIS glyph table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

inline constexpr std::uint64_t font_texture_offset = 336;
inline constexpr std::uint64_t font_table_offset = 225616;
inline constexpr std::uint32_t font_texture_width = 1024;
inline constexpr std::uint32_t font_texture_height = 440;

struct GameFont {
    // The 32 palette alpha values as stored: the file keeps entries 8-15 and 16-23 swapped.
    std::array<std::uint8_t, 32> stored_alpha{};
    // 1024 x 440 pixels of 4 bits, two per byte, the even pixel in the low bits.
    Bytes texture = Bytes(font_texture_width / 2 * font_texture_height, 0);
    // One entry per character code from 0x8140 on: column << 8 | row << 1 | sheet.
    std::vector<std::uint16_t> glyphs;
};

void set_font_pixel(GameFont& font, std::uint32_t x, std::uint32_t y, std::uint8_t value);

constexpr std::uint16_t glyph_entry(std::uint32_t column, std::uint32_t row, std::uint32_t sheet) {
    return static_cast<std::uint16_t>(column << 8 | row << 1 | sheet);
}

Bytes make_game_font(const GameFont& font);

// A font with a patterned texture and palettes and `glyph_count` glyphs spread over both sheets.
GameFont patterned_game_font(std::uint32_t glyph_count, std::uint32_t seed);

}  // namespace tessavon::setup::forge
