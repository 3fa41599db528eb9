// Raw textures to the three BMP layouts: headers and pixels byte for byte, read back by FFmpeg.
#include "convert/texture.h"

#include <gtest/gtest.h>

#include <functional>

#include "convert/ffmpeg_bmp.h"
#include "convert/source_mutations.h"
#include "forge/texture_writer.h"

namespace tessavon::setup {
namespace {

using forge::Rgba;
using testing::decode_bmp_with_ffmpeg;
using testing::setup_error_message;

// Little-endian fields in the order the layout tables list them.
struct Fields {
    Bytes bytes;
    // The appenders each write at the end of bytes and return the same object, so the order of a
    // chained call is the byte order of the header being spelled out.
    Fields& u16(std::uint16_t value) {
        append_u16le(bytes, value);
        return *this;
    }
    Fields& u32(std::uint32_t value) {
        append_u32le(bytes, value);
        return *this;
    }
    Fields& raw(std::initializer_list<std::uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    Fields& zeros(std::size_t count) {
        bytes.resize(bytes.size() + count, 0);
        return *this;
    }
};

// The pixels start at 54, which is the 14-byte file header plus the 40-byte info header, and one
// 4-byte pixel brings the file size to 58.
TEST(Rgb16Texture, WritesTheFortyByteHeaderAndAnOpaqueWhitePixel) {
    Fields expected;
    expected.raw({'B', 'M'}).u32(58).u32(0).u32(54);
    // In order: header size, width, height, planes, bits per pixel, compression, image size, two
    // resolutions and two colour counts. The height is positive, which in a BMP means that rows
    // are stored bottom first.
    expected.u32(40).u32(1).u32(1).u16(1).u16(32).u32(0).u32(4).u32(0).u32(0).u32(0).u32(0);
    expected.raw({255, 255, 255, 255});
    EXPECT_EQ(convert_rgb16_texture(forge::make_rgb16_texture({0x7FFF}), 1, 1), expected.bytes);
}

// A 5-bit value v becomes v * 255 / 31, rounded down: 1 gives 8 (from 8.2) and 16 gives 131 (from
// 131.6). The value 16 matters because rounding to nearest, or repeating the high bits, would give
// 132.
TEST(Rgb16Texture, IgnoresBitFifteenAndScalesFiveBitsByTruncation) {
    auto pixel = [](std::uint16_t value) {
        Bytes bmp = convert_rgb16_texture(forge::make_rgb16_texture({value}), 1, 1);
        // Skipping the 54 header bytes leaves the single pixel as blue, green, red, alpha.
        return Bytes(bmp.begin() + 54, bmp.end());
    };
    // With bit 15 alone set the pixel is still opaque black, so the bit reaches neither a colour
    // nor the alpha, which is 255 whatever the source holds.
    EXPECT_EQ(pixel(0x8000), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(pixel(1), (Bytes{0, 0, 8, 255}));  // red is the low 5 bits
    EXPECT_EQ(pixel(16 << 5), (Bytes{0, 131, 0, 255}));
    EXPECT_EQ(pixel(31 << 10), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixel(0x8000 | 1 << 10 | 16 << 5 | 31), (Bytes{8, 131, 255, 255}));
}

TEST(Rgb16Texture, StoresTheBottomRowFirst) {
    // The source rows are {1, 2} and {3, 31 << 10}. The second is stored first, giving red 24 and
    // full blue, followed by red 8 and red 16. Pixels keep their left-to-right order within a row.
    Bytes bmp = convert_rgb16_texture(forge::make_rgb16_texture({1, 2, 3, 31 << 10}), 2, 2);
    ASSERT_EQ(bmp.size(), 54u + 16u);
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()), (Bytes{0, 0, 24, 255, 255, 0, 0, 255, 0, 0, 8, 255, 0, 0, 16, 255}));
}

// The pixels start at 122, 14 bytes of file header plus 108 of info header. Compression 3 means
// that the four masks describe the channels: red is 0x00FF0000, the third byte in little-endian
// order, so source {1, 2, 3, 128} is stored as 3, 2, 1, 128. Unlike the RGB16 layout, the alpha
// comes from the source.
TEST(RgbaTexture, WritesTheVersionFourHeaderWithMasksAndSwapsRedAndBlue) {
    Fields expected;
    expected.raw({'B', 'M'}).u32(126).u32(0).u32(122);
    expected.u32(108).u32(1).u32(1).u16(1).u16(32).u32(3).u32(4).u32(0).u32(0).u32(0).u32(0);
    expected.u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0xFF000000);
    // The colour space tag and 48 zero bytes complete the info header: 40 + 16 + 4 + 48 = 108.
    expected.raw({'B', 'G', 'R', 's'}).zeros(48);
    expected.raw({3, 2, 1, 128});
    EXPECT_EQ(convert_rgba_texture(forge::make_rgba_texture({{1, 2, 3, 128}}), 1, 1), expected.bytes);
}

// A row of 191 four-byte pixels takes 764 bytes, already a multiple of four, so BMP row alignment
// adds nothing. The fields at offsets 2 and 34 are the file size and the image size.
TEST(RgbaTexture, OddWidthsHaveNoRowPadding) {
    Bytes source = forge::patterned_rgba_texture(191, 25, 5);
    Bytes bmp = convert_rgba_texture(source, 191, 25);
    ASSERT_EQ(bmp.size(), 122u + 191u * 25u * 4u);
    EXPECT_EQ(read_u32le(bmp, 2), bmp.size());
    EXPECT_EQ(read_u32le(bmp, 34), 191u * 25u * 4u);
    // Stored row 1 is source row 23; its first pixel follows stored row 0 directly.
    std::uint64_t q = (23 * 191) * 4;
    // Here q is 17572 and stored is 886. Any padding after stored row 0 would shift the pixel away
    // from that place.
    std::uint64_t stored = 122 + 191 * 4;
    EXPECT_EQ(Bytes(bmp.begin() + stored, bmp.begin() + stored + 4),
              (Bytes{source[q + 2], source[q + 1], source[q], source[q + 3]}));
}

// The 256 entries become one row, so the bottom-first order changes nothing and entry i must sit
// at 122 + 4 * i. Red equals i, which makes each entry distinct and exposes a moved one.
TEST(RgbaTexture, ShowsAPaletteAsAPictureWithoutReorderingItsEntries) {
    std::vector<Rgba> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), std::uint8_t(i ^ 0x55)});
    Bytes bmp = convert_rgba_texture(forge::make_palette(entries), 256, 1);
    ASSERT_EQ(bmp.size(), 122u + 1024u);
    for (int i = 0; i < 256; ++i) {
        // The assertions stop at the first wrong byte, so a shifted picture does not report a
        // failure for each of its 1024 bytes.
        ASSERT_EQ(bmp[122 + 4 * i], entries[i][2]);
        ASSERT_EQ(bmp[122 + 4 * i + 1], entries[i][1]);
        ASSERT_EQ(bmp[122 + 4 * i + 2], entries[i][0]);
        ASSERT_EQ(bmp[122 + 4 * i + 3], entries[i][3]);
    }
}

// The pixels start at 1078: 14 + 40 header bytes and 256 palette entries of 4 bytes. The caller
// passes the stride, the row length rounded up to a multiple of four, so the expected padding is
// stated by the test and not computed as the converter might do it.
Bytes grey_bmp_header(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
    Fields fields;
    fields.raw({'B', 'M'}).u32(1078 + stride * height).u32(0).u32(1078);
    fields.u32(40).u32(width).u32(height).u16(1).u16(8).u32(0).u32(stride * height);
    // Both resolution fields hold 2835 here, while the 32-bit layouts leave them zero. The two
    // 256s are the colour counts.
    fields.u32(2835).u32(2835).u32(256).u32(256);
    // Blue, green and red are equal, so index i shows as grey level i; the fourth byte of a
    // palette entry stays 0.
    for (std::uint32_t i = 0; i < 256; ++i) fields.raw({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    return fields.bytes;
}

TEST(IndexedTexture, WritesTheGreyPaletteAndPadsRowsToFourBytes) {
    Bytes expected = grey_bmp_header(3, 2, 4);
    // Each 3-byte row gets one zero byte to reach the stride of 4, and the second source row comes
    // first.
    expected.insert(expected.end(), {4, 5, 6, 0, 1, 2, 3, 0});
    EXPECT_EQ(convert_indexed_texture(Bytes{1, 2, 3, 4, 5, 6}, 3, 2), expected);
}

TEST(IndexedTexture, ReadsMissingPixelsOfAShortSourceAsZero) {
    Bytes expected = grey_bmp_header(3, 2, 4);
    // The sixth pixel is missing, and it belongs to the bottom row, which is stored first. Of the
    // two zeros after 4, 5 the first is that pixel and the second is padding.
    expected.insert(expected.end(), {4, 5, 0, 0, 1, 2, 3, 0});
    EXPECT_EQ(convert_indexed_texture(Bytes{1, 2, 3, 4, 5}, 3, 2), expected);

    Bytes empty_rows = grey_bmp_header(4, 3, 4);
    // Four bytes fill just the top row of a 4 x 3 picture, so the two missing rows come out as
    // zeros ahead of it.
    empty_rows.insert(empty_rows.end(), {0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6});
    EXPECT_EQ(convert_indexed_texture(Bytes{9, 8, 7, 6}, 4, 3), empty_rows);
    EXPECT_EQ(convert_indexed_texture(Bytes{}, 1, 1).size(), 1078u + 4u);
}

// RGB16 and RGBA sources must have exactly the size that the extent asks for. An indexed source
// may be shorter, as tested above, but not longer, and a zero width or height is refused by all
// three converters.
TEST(TextureConverters, RefuseExtentsThatDoNotMatchTheSource) {
    using Converter = std::function<Bytes(ByteView, std::uint32_t, std::uint32_t)>;
    struct Case {
        const char* name;
        Converter convert;
        Bytes source;
        std::uint32_t width, height;
        const char* message;
    };
    // The wrapping extents are chosen so that a truncated product equals the real source size. In
    // 32 bits, 0x80000000 * 2 * 2 becomes 0, like the empty source. In 64 bits, 4294836226 *
    // 2147549185 * 2 is 2^64 + 4 and becomes 4, the size of the source in that row.
    const Case cases[] = {
        {"rgb16 zero width", convert_rgb16_texture, Bytes(0), 0, 4, "Invalid RGB16 texture extent"},
        {"rgb16 zero height", convert_rgb16_texture, Bytes(0), 4, 0, "Invalid RGB16 texture extent"},
        {"rgb16 one byte short", convert_rgb16_texture, Bytes(7), 2, 2, "Invalid RGB16 texture extent"},
        {"rgb16 one byte long", convert_rgb16_texture, Bytes(9), 2, 2, "Invalid RGB16 texture extent"},
        {"rgb16 size wraps in 32 bits", convert_rgb16_texture, Bytes(0), 0x80000000u, 2,
         "Invalid RGB16 texture extent"},
        {"rgba zero width", convert_rgba_texture, Bytes(0), 0, 1, "Invalid RGBA texture extent"},
        {"rgba zero height", convert_rgba_texture, Bytes(0), 1, 0, "Invalid RGBA texture extent"},
        {"rgba short", convert_rgba_texture, Bytes(15), 2, 2, "Invalid RGBA texture extent"},
        {"rgba sized for rgb16", convert_rgba_texture, Bytes(8), 2, 2, "Invalid RGBA texture extent"},
        {"rgba size wraps in 32 bits", convert_rgba_texture, Bytes(0), 0x40000000u, 4, "Invalid RGBA texture extent"},
        // Products that wrap even in 64 bits must not match a small source.
        {"rgb16 size wraps in 64 bits", convert_rgb16_texture, Bytes(4), 4294836226u, 2147549185u,
         "Invalid RGB16 texture extent"},
        {"rgba size wraps in 64 bits", convert_rgba_texture, Bytes(0), 0x80000000u, 0x80000000u,
         "Invalid RGBA texture extent"},
        {"indexed zero width", convert_indexed_texture, Bytes(0), 0, 1, "Invalid indexed texture extent"},
        {"indexed zero height", convert_indexed_texture, Bytes(0), 1, 0, "Invalid indexed texture extent"},
        {"indexed one byte long", convert_indexed_texture, Bytes(7), 3, 2, "Invalid indexed texture extent"},
        // A picture whose size the BMP header cannot hold is refused instead of being cut short.
        {"indexed beyond 4 GiB", convert_indexed_texture, Bytes(0), 65536, 65536, "Invalid indexed texture extent"},
    };
    for (const Case& c : cases) {
        // A conversion that wrongly succeeds fails here too, because the helper then returns "(no
        // SetupError)" instead of the expected message.
        EXPECT_EQ(setup_error_message([&] { c.convert(c.source, c.width, c.height); }), c.message) << c.name;
    }
}

TEST(TextureConverters, FfmpegReadsEveryLayoutWithItsSizeAndPixels) {
    // 3 x 2 pictures: FFmpeg gives rows top first, so its rows equal the source rows.
    std::vector<std::uint16_t> rgb16 = {31, 31 << 5, 31 << 10, 0x7FFF, 0, 1 << 10 | 16 << 5 | 1};
    auto rgb16_picture = decode_bmp_with_ffmpeg(convert_rgb16_texture(forge::make_rgb16_texture(rgb16), 3, 2));
    EXPECT_EQ(rgb16_picture.width, 3);
    EXPECT_EQ(rgb16_picture.height, 2);
    ASSERT_EQ(rgb16_picture.rows.size(), 2u);
    // Just three bytes are compared, which leaves the fourth byte of the 32-bit pixel out of the
    // check.
    EXPECT_EQ(Bytes(rgb16_picture.rows[0].begin(), rgb16_picture.rows[0].begin() + 3), (Bytes{0, 0, 255}));  // B, G, R
    // Byte 8 is where the third pixel of the row starts; its 1, 16, 1 scale to 8, 131, 8.
    EXPECT_EQ(Bytes(rgb16_picture.rows[1].begin() + 8, rgb16_picture.rows[1].begin() + 11), (Bytes{8, 131, 8}));

    std::vector<Rgba> rgba = {{1, 2, 3, 128}, {255, 0, 0, 255}, {0, 255, 0, 0},
                              {0, 0, 255, 7}, {9, 9, 9, 9},     {200, 100, 50, 25}};
    auto rgba_picture = decode_bmp_with_ffmpeg(convert_rgba_texture(forge::make_rgba_texture(rgba), 3, 2));
    // This pixel format shows that FFmpeg took the alpha mask from the header and did not treat
    // the fourth byte as filler.
    EXPECT_EQ(rgba_picture.pixel_format, "bgra");
    EXPECT_EQ(rgba_picture.width, 3);
    EXPECT_EQ(rgba_picture.height, 2);
    ASSERT_EQ(rgba_picture.rows.size(), 2u);
    for (int i = 0; i < 6; ++i) {
        const Bytes& row = rgba_picture.rows[i / 3];
        int x = i % 3;
        // The bytes are put back into red, green, blue, alpha order before comparing. Pixel 4, for
        // example, is row 1, column 1, at bytes 4 to 7.
        EXPECT_EQ((Bytes{row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]}),
                  Bytes(rgba[i].begin(), rgba[i].end()))
            << "pixel " << i;
    }

    auto indexed_picture = decode_bmp_with_ffmpeg(convert_indexed_texture(Bytes{1, 2, 3, 4, 5, 250}, 3, 2));
    EXPECT_EQ(indexed_picture.pixel_format, "pal8");
    EXPECT_EQ(indexed_picture.width, 3);
    EXPECT_EQ(indexed_picture.height, 2);
    ASSERT_EQ(indexed_picture.rows.size(), 2u);
    EXPECT_EQ(indexed_picture.rows[0], (Bytes{1, 2, 3}));
    EXPECT_EQ(indexed_picture.rows[1], (Bytes{4, 5, 250}));
    // The mask drops the top byte of the palette entry, so only the grey level is checked: 250 is
    // 0xFA in each of the three channels.
    EXPECT_EQ(indexed_picture.palette[250] & 0xFFFFFF, 0xFAFAFAu);
    EXPECT_EQ(indexed_picture.palette[3] & 0xFFFFFF, 0x030303u);
}

// The extent stays 5 x 3 while the source bytes vary. The lambdas discard the result, so this
// checks how a conversion ends and not which pixels it makes.
TEST(TextureConverters, MutatedSourcesEitherConvertOrFailCleanly) {
    Bytes rgb16 = forge::patterned_rgb16_texture(5, 3, 1);
    Bytes rgba = forge::patterned_rgba_texture(5, 3, 2);
    Bytes indexed = forge::patterned_indices(5, 3, 3);
    testing::expect_only_setup_errors(
        rgb16, [](ByteView s) { convert_rgb16_texture(s, 5, 3); }, 11, 300);
    testing::expect_only_setup_errors(
        rgba, [](ByteView s) { convert_rgba_texture(s, 5, 3); }, 12, 300);
    testing::expect_only_setup_errors(
        indexed, [](ByteView s) { convert_indexed_texture(s, 5, 3); }, 13, 300);
}

}  // namespace
}  // namespace tessavon::setup
