// SD3 movie containers: the header, frames of subchunks (with padding), an audio-only tail, the terminator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "forge/ipu_picture_writer.h"
#include "forge/movie_picture_source.h"

namespace tessavon::setup::forge {

struct Sd3Subchunk {
    std::string tag;  // "VSF1", "VSF2", "ASC1" (any 4 bytes, for faults)
    Bytes data;
    std::uint32_t padding = 0;  // zero bytes after the data, counted in the stored size
};

struct Sd3Frame {
    std::vector<Sd3Subchunk> subchunks;
};

struct Sd3Movie {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    std::uint32_t frame_rate = 30;
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 2;
    std::optional<std::uint32_t> frame_count;  // default the number of frames
    std::vector<Sd3Frame> frames;
};

// The container bytes exactly as described by `movie`.
Bytes write_sd3(const Sd3Movie& movie);

// Interleaved stereo PCM as the movie's audio stream: 2048-byte groups of 64 left then 64 right ADPCM
// blocks, the last group filled up with silence.
Bytes encode_movie_audio(const std::vector<std::int16_t>& stereo);

enum class PictureForm { vsf1, vsf2 };

// A whole movie with pictures from a scene and synthetic sound.
struct ForgedMovieDesign {
    PictureScene scene;
    std::uint32_t pictures = 3;
    std::uint32_t tail_frames = 1;  // frames after the last picture (audio only, or empty when silent)
    bool audio = true;
    PictureForm form = PictureForm::vsf2;
    IpuEncoding encoding;
    // Index of the first "VSF2" picture that carries `encoding.intra_matrix`; the pictures before it use
    // the default matrix, every later one the carried matrix (each later carrying it again when set).
    std::optional<std::uint32_t> matrix_from_picture;
    bool repeat_matrix = false;
    std::uint32_t vsf1_padding = 3;  // zeros after each "VSF1" payload
};

struct ForgedMovie {
    Bytes sd3;
    std::vector<YuvPicture> pictures;  // the source pictures, in frame order
    std::vector<std::int16_t> stereo;  // the source sound, interleaved left/right
    Bytes audio_stream;                // the concatenated "ASC1" payloads
};

// Each frame carries the audio stream bytes of its 1600 samples, so groups are split across frames.
ForgedMovie forge_movie(const ForgedMovieDesign& design);

// A long movie with stereo sound whose pictures and sound repeat a short cycle, each encoded once: minutes of
// movie in seconds of forging, with the picture size, bit rate and decoding work of a real one.
struct LoopedMovieDesign {
    PictureScene scene;
    std::uint32_t frames = 28;
    // Frames per cycle, a multiple of 28: then the cycle's sound is a whole number of 2048-byte groups.
    std::uint32_t cycle_frames = 84;
    IpuEncoding encoding;
};

// The SD3 bytes alone; frame i shows the scene's picture i modulo the cycle and carries its 1600 samples.
Bytes forge_looped_movie(const LoopedMovieDesign& design);

}  // namespace tessavon::setup::forge
