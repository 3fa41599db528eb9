// Writes the fixed headers of the BMP layouts field by field, little-endian.
#include "convert/bmp_writer.h"

#include <limits>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Builds the headers of three bitmap layouts and returns a buffer that ends exactly where the
// pixels begin, with room reserved for the whole file. Each layout fixes its pixel offset, has the
// total size checked, then appends the file header, the info header and its remaining fields.
// Fields are written in file order, so moving a call changes the format.
constexpr std::uint32_t file_header_size = 14;

// The whole file size, checked against the BMP size field.
std::uint32_t bmp_file_size(std::uint32_t width, std::uint32_t height, std::uint64_t pixel_offset,
                            std::uint64_t row_bytes, const char* extent_message) {
    require(width > 0 && height > 0, extent_message);
    // A 2 by 2 image with 32-bit pixels behind 54 header bytes gives 54 + 8 * 2 = 70.
    std::uint64_t size = pixel_offset + row_bytes * height;
    require(size <= std::numeric_limits<std::uint32_t>::max(), extent_message);
    return static_cast<std::uint32_t>(size);
}

Bytes begin_file(std::uint32_t file_size, std::uint32_t pixel_offset) {
    Bytes out;
    out.reserve(file_size);
    out.push_back('B');
    out.push_back('M');
    append_u32le(out, file_size);
    append_u32le(out, 0);
    append_u32le(out, pixel_offset);
    return out;
}

// Writes the 24 bytes that both info header sizes begin with; the caller must append the rest to
// reach header_size.
void append_info_header(Bytes& out, std::uint32_t header_size, std::uint32_t width, std::uint32_t height,
                        std::uint16_t bits, std::uint32_t compression, std::uint32_t image_size) {
    append_u32le(out, header_size);
    append_u32le(out, width);
    // A positive height means bottom-up rows, so the pixel data has to start with the image's last
    // row.
    append_u32le(out, height);
    append_u16le(out, 1);
    append_u16le(out, bits);
    append_u32le(out, compression);
    append_u32le(out, image_size);
}

}  // namespace

Bytes begin_rgb_bmp(std::uint32_t width, std::uint32_t height, const char* extent_message) {
    constexpr std::uint32_t pixel_offset = file_header_size + 40;
    std::uint32_t file_size = bmp_file_size(width, height, pixel_offset, std::uint64_t{width} * 4, extent_message);
    Bytes out = begin_file(file_size, pixel_offset);
    append_info_header(out, 40, width, height, 32, 0, file_size - pixel_offset);
    for (int field = 0; field < 4; ++field) append_u32le(out, 0);  // resolutions, colours used, important colours
    return out;
}

Bytes begin_rgba_bmp(std::uint32_t width, std::uint32_t height, const char* extent_message) {
    constexpr std::uint32_t pixel_offset = file_header_size + 108;
    std::uint32_t file_size = bmp_file_size(width, height, pixel_offset, std::uint64_t{width} * 4, extent_message);
    Bytes out = begin_file(file_size, pixel_offset);
    // Compression 3 makes readers take the channel positions from the four masks below.
    append_info_header(out, 108, width, height, 32, 3, file_size - pixel_offset);
    for (int field = 0; field < 4; ++field) append_u32le(out, 0);
    append_u32le(out, 0x00FF0000);  // red
    append_u32le(out, 0x0000FF00);  // green
    append_u32le(out, 0x000000FF);  // blue
    append_u32le(out, 0xFF000000);  // alpha
    append_u32le(out, 0x73524742);  // "BGRs": sRGB, so the end points and gammas below stay zero
    // 74 bytes are written by now, so this adds 48 zeros to reach the pixel offset of 122.
    out.resize(pixel_offset, 0);
    return out;
}

Bytes begin_grey_bmp(std::uint32_t width, std::uint32_t height, const char* extent_message) {
    // The 1024 bytes are the palette, 256 entries of 4 bytes, which puts the pixels at 1078.
    constexpr std::uint32_t pixel_offset = file_header_size + 40 + 1024;
    std::uint32_t file_size = bmp_file_size(width, height, pixel_offset, grey_bmp_stride(width), extent_message);
    Bytes out = begin_file(file_size, pixel_offset);
    append_info_header(out, 40, width, height, 8, 0, file_size - pixel_offset);
    append_u32le(out, 2835);  // 72 dots per inch, in pixels per metre
    append_u32le(out, 2835);
    append_u32le(out, 256);
    append_u32le(out, 256);
    // Entry 128 becomes 0x00808080: equal blue, green and red, so a pixel's value is its
    // brightness.
    for (std::uint32_t i = 0; i < 256; ++i) append_u32le(out, i * 0x010101u);
    return out;
}

}  // namespace tessavon::setup
