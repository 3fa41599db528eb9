// Source pictures for forged movies: YUV 4:2:0 planes with shapes, gradients, motion and optional black bands.
#pragma once

#include <cstdint>
#include <vector>

namespace tessavon::setup::forge {

// Tightly packed planes: luma width x height, each chroma plane width/2 x height/2.
struct YuvPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;
};

struct PictureScene {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    std::uint32_t seed = 1;
    // Rows of black (luma 16, neutral chroma) at the top and the bottom.
    std::uint32_t band_top = 0;
    std::uint32_t band_bottom = 0;
};

// Picture `index` of a scene: a smooth background, a moving disc and a few sharp-edged boxes, the same
// for the same scene and index on every platform. Band rows must be even so that chroma rows line up.
YuvPicture make_scene_picture(const PictureScene& scene, std::uint32_t index);

// A picture of one colour.
YuvPicture make_flat_picture(std::uint32_t width, std::uint32_t height, std::uint8_t y, std::uint8_t u, std::uint8_t v);

}  // namespace tessavon::setup::forge
