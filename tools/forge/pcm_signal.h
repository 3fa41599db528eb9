// Deterministic synthetic PCM for audio fixtures: speech-like tones with an envelope and a little noise.
#pragma once

#include <cstdint>
#include <vector>

namespace tessavon::setup::forge {

// `count` mono samples; the same seed gives the same samples on every platform.
std::vector<std::int16_t> synthetic_pcm(std::size_t count, std::uint32_t seed, std::int32_t amplitude = 12000);

}  // namespace tessavon::setup::forge
