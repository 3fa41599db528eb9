// Textures to BMP pictures.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

Bytes convert_rgb16_texture(ByteView source, std::int32_t width, std::int32_t height);
Bytes convert_rgba_texture(ByteView source, std::int32_t width, std::int32_t height);
Bytes convert_indexed_texture(ByteView source, std::int32_t width, std::int32_t height);

}  // namespace tessavon::setup
