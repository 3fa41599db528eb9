// Movies forged for the installation tests that need one particular kind of SD3 source.
#pragma once

#include <cstdint>
#include <utility>

#include "core/bytes.h"
#include "forge/ipu_picture_writer.h"
#include "forge/movie_picture_source.h"
#include "forge/sd3_writer.h"

namespace tessavon::setup::testing_support {

// A header that declares stereo sound over three frames that carry pictures only.
inline Bytes stereo_header_without_audio_data(std::uint32_t seed) {
    forge::Sd3Movie movie;
    movie.sample_rate = 48000;
    movie.channels = 2;
    forge::PictureScene scene;
    scene.seed = seed;
    for (std::uint32_t i = 0; i < 3; ++i) {
        forge::Sd3Frame frame;
        frame.subchunks.push_back({"VSF2", forge::encode_vsf2_picture(forge::make_scene_picture(scene, i)), 0});
        movie.frames.push_back(std::move(frame));
    }
    return forge::write_sd3(movie);
}

}  // namespace tessavon::setup::testing_support
