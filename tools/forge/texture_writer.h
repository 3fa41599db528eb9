// Raw game textures and palettes: headerless pixel arrays, as the game stores them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

using Rgba = std::array<std::uint8_t, 4>;

// 16-bit pixels, little-endian: red in bits 0-4, green in 5-9, blue in 10-14, bit 15 unused.
Bytes make_rgb16_texture(const std::vector<std::uint16_t>& pixels);

// 32-bit pixels as the bytes R, G, B, A.
Bytes make_rgba_texture(const std::vector<Rgba>& pixels);

// A 256-entry palette (1024 bytes, R, G, B, A per entry); missing entries are zero.
Bytes make_palette(const std::vector<Rgba>& entries);

// Deterministic pictures with every value present, for the demo disc and benchmarks.
Bytes patterned_rgb16_texture(std::uint32_t width, std::uint32_t height, std::uint32_t seed);
Bytes patterned_rgba_texture(std::uint32_t width, std::uint32_t height, std::uint32_t seed);
Bytes patterned_indices(std::uint32_t width, std::uint32_t height, std::uint32_t seed);
Bytes patterned_palette(std::uint32_t seed);

}  // namespace tessavon::setup::forge
