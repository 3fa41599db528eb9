// The MP4 being written: its container, the H.264 and AAC encoders, their tracks and the audio position.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/bytes.h"
#include "movie/media_library.h"
#include "movie/movie_video_encoder.h"
#include "movie/sd3_container.h"

namespace tessavon::setup {

// Whether the H.264 encoder runs in software on the processors, as libx264 does; the movie stage then runs more
// workers at once than a hardware encoder needs. True when the media library has no Media Foundation encoder
// (one it has but cannot open, as under Wine, is found out only by a worker).
bool movie_encoder_is_software();

struct MovieOutput {
    OutputFormatPtr container;
    CodecContextPtr video_encoder;
    MovieVideoEncoder video_encoder_kind = MovieVideoEncoder::x264;
    AVStream* video_track = nullptr;
    CodecContextPtr audio_encoder;  // none for a silent movie
    AVStream* audio_track = nullptr;
    ByteView pcm;                      // interleaved 16-bit stereo, owned by the caller
    std::uint64_t audio_samples = 0;   // sample pairs in `pcm`
    std::uint64_t audio_position = 0;  // sample pairs already sent to the audio encoder

    // Sends one frame, or the end of the stream when `frame` is null, and writes every packet that comes back.
    void encode_and_write(AVCodecContext* encoder, AVStream* track, const AVFrame* frame);
    // Starts audio frames while the position is below both the sample count and `limit`.
    void feed_audio(std::uint64_t limit);
};

// Creates the MP4 file, its encoders and tracks, and writes its header (index moved to the front at the end).
MovieOutput open_movie_output(const std::filesystem::path& mp4_path, const MovieHeader& header, ByteView pcm);

// Writes the trailer and closes the file.
void finish_movie_output(MovieOutput& output);

}  // namespace tessavon::setup
