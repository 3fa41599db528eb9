// The one WAV writer.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

inline constexpr std::uint64_t wav_header_size = 44;
inline constexpr std::uint64_t max_wav_pcm_size = 0xFFFFFFD0;

// `pcm` is little-endian signed 16-bit samples, interleaved when there are several channels.
Bytes make_wav(ByteView pcm, std::uint32_t channels, std::uint32_t rate);

// Appends the 44-byte header of a WAV file whose PCM data of `pcm_size` bytes follows, with the
// checks of `make_wav` ("Invalid PCM extent"); for writers that decode straight into the file.
void append_wav_header(Bytes& out, std::uint64_t pcm_size, std::uint32_t channels, std::uint32_t rate);

}  // namespace tessavon::setup
