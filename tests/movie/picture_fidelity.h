// How closely a decoded picture matches the forge's source picture (peak signal-to-noise ratio).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "forge/movie_picture_source.h"

namespace tessavon::setup {

// PSNR in decibels over all three planes; 99 when the pictures are identical.
inline double picture_psnr(const AVFrame* decoded, const forge::YuvPicture& source) {
    double squared = 0;
    std::uint64_t count = 0;
    auto compare = [&](int plane, const std::vector<std::uint8_t>& expected, std::uint32_t width,
                       std::uint32_t height) {
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                double d = double(decoded->data[plane][y * decoded->linesize[plane] + x]) - expected[y * width + x];
                squared += d * d;
                ++count;
            }
        }
    };
    compare(0, source.y, source.width, source.height);
    compare(1, source.u, source.width / 2, source.height / 2);
    compare(2, source.v, source.width / 2, source.height / 2);
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / count));
}

}  // namespace tessavon::setup
