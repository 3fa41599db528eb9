// The game font (a 4-bit texture carrying two glyph sheets, and a Shift-JIS glyph table) to a
// white 1024 x 880 atlas whose alpha holds both sheets one above the other, and a glyph table.
#include "convert/font.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "convert/bmp_writer.h"
#include "convert/tsv_row.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

constexpr std::uint64_t texture_offset = 336;
constexpr std::uint32_t texture_width = 1024;
constexpr std::uint32_t texture_height = 440;
constexpr std::uint64_t texture_row_bytes = texture_width / 2;
constexpr std::uint64_t table_offset = 225616;
constexpr std::uint32_t cell_size = 22;
constexpr std::uint32_t first_code = 0x8140;
constexpr std::uint32_t atlas_width = texture_width;
constexpr std::uint32_t atlas_height = texture_height * 2;

void check_layout(ByteView source) {
    require(source.size() >= texture_offset, "Truncated game font");
    std::uint64_t table = (std::uint64_t{read_u16le(source, 0)} + 1) * 16;
    // The signature is read last: a table offset that is not the known one already says the layout differs.
    require(read_u32le(source, 288) == texture_width && read_u32le(source, 292) == texture_height &&
                read_u16le(source, 60) == cell_size && read_u16le(source, 62) == 46 && table == table_offset &&
                fixed_string(source, table, 8) == "bin 1.00",
            "Unsupported font atlas");
    require(read_u32le(source, table + 8) == first_code && read_u32le(source, table + 12) == 1832 &&
                (source.size() - table) % 2 == 0,
            "Invalid font table");
}

// The two 16-entry alpha palettes, already doubled; entries 8 to 15 and 16 to 23 are stored swapped.
std::array<std::array<std::uint8_t, 16>, 2> read_palettes(ByteView source) {
    std::array<std::uint8_t, 32> alpha{};
    for (std::uint64_t i = 0; i < 32; ++i) alpha[i] = read_u8(source, 112 + i * 4 + 3);
    std::swap_ranges(alpha.begin() + 8, alpha.begin() + 16, alpha.begin() + 16);
    std::array<std::array<std::uint8_t, 16>, 2> palettes{};
    for (int sheet = 0; sheet < 2; ++sheet) {
        for (int n = 0; n < 16; ++n) {
            palettes[sheet][n] = static_cast<std::uint8_t>(std::min(2 * alpha[sheet * 16 + n], 255));
        }
    }
    return palettes;
}

// The atlas BMP written straight from the texture: every row of the atlas is one texture row seen
// through one sheet's palette, so no intermediate RGBA picture is needed.
Bytes make_atlas_bmp(ByteView source) {
    auto palettes = read_palettes(source);
    Bytes out = begin_rgba_bmp(atlas_width, atlas_height, "Invalid RGBA texture extent");
    // One texture byte is two pixels, the even one in the low 4 bits: white with the sheet's alpha.
    // Each pair is kept as one 64-bit word holding the eight bytes in memory order.
    std::array<std::array<std::uint64_t, 256>, 2> byte_pixels;
    for (int sheet = 0; sheet < 2; ++sheet) {
        for (unsigned b = 0; b < 256; ++b) {
            const std::uint8_t pair[8] = {255, 255, 255, palettes[sheet][b & 15],
                                          255, 255, 255, palettes[sheet][b >> 4]};
            std::memcpy(&byte_pixels[sheet][b], pair, 8);
        }
    }
    for (std::uint32_t y = atlas_height; y-- > 0;) {
        const auto& pixels = byte_pixels[y / texture_height];
        ByteView row = subview(source, texture_offset + (y % texture_height) * texture_row_bytes, texture_row_bytes);
        // The row is zero-filled and then overwritten while it is still in the cache.
        std::size_t row_at = out.size();
        out.resize(row_at + atlas_width * 4);
        std::uint8_t* target = out.data() + row_at;
        // Four bytes per step: independent loads and stores the processor can overlap.
        for (auto b = row.begin(); b != row.end(); b += 4, target += 32) {
            std::uint64_t first = pixels[b[0]], second = pixels[b[1]], third = pixels[b[2]], fourth = pixels[b[3]];
            std::memcpy(target, &first, 8);
            std::memcpy(target + 8, &second, 8);
            std::memcpy(target + 16, &third, 8);
            std::memcpy(target + 24, &fourth, 8);
        }
    }
    return out;
}

Bytes make_glyph_table(ByteView source) {
    std::string text;
    std::uint64_t table_end = table_offset + 128;
    std::uint64_t entries = source.size() > table_end ? (source.size() - table_end) / 2 : 0;
    text.reserve(32 + entries * 24);
    TsvRow(text).field("TESSAVON_FONT").field(1u).end();
    TsvRow(text).field("size").field(cell_size).end();
    for (std::uint64_t q = table_end; q < source.size(); q += 2) {
        std::uint32_t code = first_code + static_cast<std::uint32_t>((q - table_end) / 2);
        std::uint32_t entry = read_u16le(source, q);
        if (entry == 0 && code != first_code) continue;
        std::uint32_t x = cell_size * (entry >> 8);
        std::uint32_t y = cell_size * ((entry >> 1) & 63) + texture_height * (entry & 1);
        require(x + cell_size <= atlas_width && y + cell_size <= atlas_height, "Font glyph outside atlas");
        TsvRow(text).field("glyph").field(code).field(x).field(y).end();
    }
    return to_bytes(as_bytes(text));
}

}  // namespace

NamedOutputs convert_font(ByteView source) {
    check_layout(source);
    NamedOutputs outputs;
    outputs["font.tsv"] = make_glyph_table(source);
    outputs["atlas.bmp"] = make_atlas_bmp(source);
    return outputs;
}

}  // namespace tessavon::setup
