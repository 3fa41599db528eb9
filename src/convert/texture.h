// Raw game textures to BMP pictures.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// 16-bit pixels (5 bits per colour, blue highest) to an opaque 32-bit BMP; "Invalid RGB16 texture extent".
Bytes convert_rgb16_texture(ByteView source, std::uint32_t width, std::uint32_t height);

// 32-bit pixels R, G, B, A to a 32-bit bit-field BMP; "Invalid RGBA texture extent".
Bytes convert_rgba_texture(ByteView source, std::uint32_t width, std::uint32_t height);

// 8-bit intensities to an 8-bit grey-palette BMP; a short source reads as 0 past its end;
// "Invalid indexed texture extent".
Bytes convert_indexed_texture(ByteView source, std::uint32_t width, std::uint32_t height);

}  // namespace tessavon::setup
