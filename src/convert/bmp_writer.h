// The headers of the three BMP layouts that the installed pictures use.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// Each returns the file header and information header (and, for 8-bit pictures, the grey palette)
// in a buffer reserved for the whole file, so the caller appends the pixel rows bottom-up without
// the buffer growing again. Zero sizes and files whose size does not fit the 32-bit size field fail
// with `extent_message`.

// 40-byte header, 32 bits per pixel, pixels at offset 54.
Bytes begin_rgb_bmp(std::uint32_t width, std::uint32_t height, const char* extent_message);

// 108-byte version 4 header with bit masks and the sRGB tag, 32 bits per pixel, pixels at offset 122.
Bytes begin_rgba_bmp(std::uint32_t width, std::uint32_t height, const char* extent_message);

// 40-byte header and a 256-entry grey palette, 8 bits per pixel, pixels at offset 1078.
Bytes begin_grey_bmp(std::uint32_t width, std::uint32_t height, const char* extent_message);

// Bytes per row of an 8-bit picture: the width rounded up to a multiple of 4.
constexpr std::uint64_t grey_bmp_stride(std::uint32_t width) {
    return (std::uint64_t{width} + 3) & ~std::uint64_t{3};
}

}  // namespace tessavon::setup
