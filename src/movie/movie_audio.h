// The movie's PlayStation ADPCM audio stream decoded to interleaved 16-bit stereo.
#pragma once

#include "core/bytes.h"

namespace tessavon::setup {

inline constexpr std::uint64_t movie_audio_group_bytes = 2048;
inline constexpr std::uint64_t movie_audio_group_samples = 1792;

// Little-endian 16-bit samples, left then right, 4 bytes per pair; empty for an empty stream.
Bytes decode_movie_audio(ByteView stream);

}  // namespace tessavon::setup
