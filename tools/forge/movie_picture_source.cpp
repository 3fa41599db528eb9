// Deterministic test pictures with real structure, in integer arithmetic so every platform agrees.
#include "forge/movie_picture_source.h"

#include <algorithm>

namespace tessavon::setup::forge {
namespace {

std::uint8_t clamp_byte(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    value ^= value >> 16;
    return value;
}

}  // namespace

YuvPicture make_flat_picture(std::uint32_t width, std::uint32_t height, std::uint8_t y, std::uint8_t u,
                             std::uint8_t v) {
    YuvPicture picture{width, height, {}, {}, {}};
    picture.y.assign(std::size_t{width} * height, y);
    picture.u.assign(std::size_t{width / 2} * (height / 2), u);
    picture.v.assign(std::size_t{width / 2} * (height / 2), v);
    return picture;
}

YuvPicture make_scene_picture(const PictureScene& scene, std::uint32_t index) {
    const auto w = static_cast<std::int32_t>(scene.width);
    const auto h = static_cast<std::int32_t>(scene.height);
    YuvPicture picture = make_flat_picture(scene.width, scene.height, 16, 128, 128);
    const std::uint32_t seed = mix(scene.seed);
    const auto top = static_cast<std::int32_t>(scene.band_top);
    const auto bottom = h - static_cast<std::int32_t>(scene.band_bottom);

    // The disc moves a few pixels per picture; the boxes stay where the seed put them.
    const std::int32_t disc_x = static_cast<std::int32_t>((seed % 97 + index * 3) % static_cast<std::uint32_t>(w));
    const std::int32_t disc_y = top + (bottom - top) / 2;
    const std::int32_t radius = std::max(4, std::min(w, bottom - top) / 5);
    const std::int32_t box_x = static_cast<std::int32_t>(mix(seed + 1) % static_cast<std::uint32_t>(w / 2 + 1));
    const std::int32_t box_y =
        top + static_cast<std::int32_t>(mix(seed + 2) % static_cast<std::uint32_t>(std::max(1, (bottom - top) / 2)));

    for (std::int32_t y = top; y < bottom; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::int32_t luma = 50 + (x * 120) / w + ((y - top) * 60) / std::max(1, bottom - top);
            std::int32_t dx = x - disc_x, dy = y - disc_y;
            if (dx * dx + dy * dy <= radius * radius) luma = 200 - (dx * dx + dy * dy) * 60 / (radius * radius);
            if (x >= box_x && x < box_x + w / 4 && y >= box_y && y < box_y + (bottom - top) / 4) {
                luma = ((x / 4 + y / 4) & 1) ? 230 : 40;  // a checkered box: sharp edges and fine detail
            }
            // A coarse texture that pans two pixels per picture gives the encoder real motion to follow.
            std::uint32_t cell = static_cast<std::uint32_t>((x + static_cast<std::int32_t>(index) * 2) / 3) * 7919u +
                                 static_cast<std::uint32_t>(y / 3);
            luma += static_cast<std::int32_t>(mix(seed ^ cell) % 25) - 12;
            luma += static_cast<std::int32_t>(mix(seed ^ static_cast<std::uint32_t>(y * w + x)) % 5) - 2;
            picture.y[static_cast<std::size_t>(y * w + x)] = clamp_byte(luma);
        }
    }
    // Gentle colour: strong chroma edges would ring into the bands after 4:2:0 encoding.
    for (std::int32_t y = top / 2; y < bottom / 2; ++y) {
        for (std::int32_t x = 0; x < w / 2; ++x) {
            std::size_t i = static_cast<std::size_t>(y * (w / 2) + x);
            picture.u[i] = clamp_byte(116 + (x * 24) / std::max(1, w / 2) + static_cast<std::int32_t>(index % 3));
            picture.v[i] = clamp_byte(138 - ((y - top / 2) * 20) / std::max(1, (bottom - top) / 2));
        }
    }
    return picture;
}

}  // namespace tessavon::setup::forge
