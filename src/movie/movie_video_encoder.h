// Which H.264 encoder makes a movie's MP4, and the settings of the software one.
#pragma once

namespace tessavon::setup {

// The H.264 encoders, tried in this order: Windows' Media Foundation encoder ("h264_mf", quality-driven at
// quality 100) where the media library has it and the system can open it, which Windows N editions without the
// Media Feature Pack, some virtual machines and Wine cannot; else libx264, quality-driven too: CRF 18 is visually
// transparent for these sources, and "fast" comes within 0.1 dB of "medium" for less time, 2 dB above "veryfast".
enum class MovieVideoEncoder { media_foundation, x264 };
inline constexpr const char* movie_video_crf = "18";
inline constexpr const char* movie_video_preset = "fast";

}  // namespace tessavon::setup
