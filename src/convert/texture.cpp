// Raw texture pixels to BMP rows, bottom row first, as the BMP layouts store them.
#include "convert/texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "convert/bmp_writer.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

// Pixels are converted through a small buffer that stays in cache, then appended to the
// reserved output in one copy.
constexpr std::uint64_t chunk_pixels = 1024;

constexpr std::array<std::uint8_t, 32> five_bit_levels = [] {
    std::array<std::uint8_t, 32> levels{};
    for (unsigned v = 0; v < 32; ++v) levels[v] = static_cast<std::uint8_t>(v * 255 / 31);
    return levels;
}();

void append_rgb16_row(Bytes& out, ByteView row) {
    std::array<std::uint8_t, chunk_pixels * 4> buffer;
    for (std::uint64_t start = 0; start < row.size(); start += chunk_pixels * 2) {
        ByteView chunk = subview(row, start, std::min(chunk_pixels * 2, row.size() - start));
        std::uint64_t pixels = chunk.size() / 2;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            std::uint16_t p = read_u16le(chunk, i * 2);
            buffer[i * 4] = five_bit_levels[(p >> 10) & 31];
            buffer[i * 4 + 1] = five_bit_levels[(p >> 5) & 31];
            buffer[i * 4 + 2] = five_bit_levels[p & 31];
            buffer[i * 4 + 3] = 255;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + pixels * 4);
    }
}

std::uint32_t bgra_from_rgba(std::uint32_t rgba) {
    return (rgba & 0xFF00FF00u) | ((rgba >> 16) & 0xFFu) | ((rgba & 0xFFu) << 16);
}

// The row is copied as it is and red and blue are then exchanged in place, eight pixels at a
// time so the compiler turns the fixed-size inner loop into vector code.
void append_rgba_row(Bytes& out, ByteView row) {
    std::size_t start = out.size();
    out.insert(out.end(), row.begin(), row.end());
    std::uint8_t* pixels = out.data() + start;
    std::size_t count = row.size() / 4;
    if constexpr (std::endian::native == std::endian::little) {
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            std::uint32_t block[8];
            std::memcpy(block, pixels + 4 * i, sizeof block);
            for (std::uint32_t& pixel : block) pixel = bgra_from_rgba(pixel);
            std::memcpy(pixels + 4 * i, block, sizeof block);
        }
        for (; i < count; ++i) std::swap(pixels[4 * i], pixels[4 * i + 2]);
    } else {
        for (std::size_t i = 0; i < count; ++i) std::swap(pixels[4 * i], pixels[4 * i + 2]);
    }
}

}  // namespace

Bytes convert_rgb16_texture(ByteView source, std::uint32_t width, std::uint32_t height) {
    const char* message = "Invalid RGB16 texture extent";
    std::uint64_t row_bytes = std::uint64_t{width} * 2;
    // Compared as a pixel count, which cannot wrap: width x height x 2 can pass 64 bits.
    require(width > 0 && height > 0 && source.size() % 2 == 0 && source.size() / 2 == std::uint64_t{width} * height,
            message);
    Bytes out = begin_rgb_bmp(width, height, message);
    for (std::uint64_t y = height; y-- > 0;) append_rgb16_row(out, subview(source, y * row_bytes, row_bytes));
    return out;
}

Bytes convert_rgba_texture(ByteView source, std::uint32_t width, std::uint32_t height) {
    const char* message = "Invalid RGBA texture extent";
    std::uint64_t row_bytes = std::uint64_t{width} * 4;
    require(width > 0 && height > 0 && source.size() % 4 == 0 && source.size() / 4 == std::uint64_t{width} * height,
            message);
    Bytes out = begin_rgba_bmp(width, height, message);
    for (std::uint64_t y = height; y-- > 0;) append_rgba_row(out, subview(source, y * row_bytes, row_bytes));
    return out;
}

Bytes convert_indexed_texture(ByteView source, std::uint32_t width, std::uint32_t height) {
    const char* message = "Invalid indexed texture extent";
    require(width > 0 && height > 0 && source.size() <= std::uint64_t{width} * height, message);
    Bytes out = begin_grey_bmp(width, height, message);
    std::uint64_t stride = grey_bmp_stride(width);
    for (std::uint64_t y = height; y-- > 0;) {
        // Rows past a short source's end are all zero; the row it ends in is cut there.
        std::uint64_t start = std::min<std::uint64_t>(y * width, source.size());
        ByteView row = subview(source, start, std::min<std::uint64_t>(width, source.size() - start));
        out.insert(out.end(), row.begin(), row.end());
        out.resize(out.size() + (stride - row.size()), 0);
    }
    return out;
}

}  // namespace tessavon::setup
