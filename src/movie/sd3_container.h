// The game's SD3 movie container: header, frames of tagged subchunks, terminator.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup {

struct MovieHeader {
    std::uint32_t frame_count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_rate = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
};

// Tag ("VSF1", "VSF2", "ASC1") to a view of that subchunk's payload inside the container bytes.
using MovieFrame = std::map<std::string, ByteView>;

inline constexpr std::uint32_t max_movie_frames = 99999;

// Every byte of the file accounted for; views point into `view`, which must outlive the frames.
std::vector<MovieFrame> parse_movie(ByteView view);

// The header of a file that passed parse_movie.
MovieHeader read_movie_header(ByteView view);

// The supported sizes, rate and audio, one picture per frame, and all pictures before the audio-only tail.
void check_movie_layout(const MovieHeader& header, const std::vector<MovieFrame>& frames);

// The frame's picture payload tag ("VSF1" or "VSF2"), or nullptr when it holds none.
const char* movie_picture_tag(const MovieFrame& frame);

// The number of frames that hold a picture.
std::uint32_t count_video_frames(const std::vector<MovieFrame>& frames);

// The payloads of all "ASC1" subchunks, concatenated in frame order.
Bytes movie_audio_stream(const std::vector<MovieFrame>& frames);

}  // namespace tessavon::setup
