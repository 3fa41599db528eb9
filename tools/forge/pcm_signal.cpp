// Deterministic synthetic PCM for audio fixtures: speech-like tones with an envelope and a little noise.
#include "forge/pcm_signal.h"

#include <algorithm>
#include <cmath>

namespace tessavon::setup::forge {
namespace {

// A small generator of our own, so the samples do not depend on a standard library's distributions.
struct Noise {
    std::uint32_t state;
    std::int32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<std::int32_t>(state % 2001) - 1000;
    }
};

}  // namespace

std::vector<std::int16_t> synthetic_pcm(std::size_t count, std::uint32_t seed, std::int32_t amplitude) {
    std::vector<std::int16_t> pcm(count);
    Noise noise{seed * 2654435761u + 1};
    const double pi = 3.14159265358979323846;
    double base = 0.004 + (seed % 17) * 0.001;  // cycles per sample
    double phase1 = 0;
    double phase2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / static_cast<double>(std::max<std::size_t>(count, 1));
        double envelope = std::sin(pi * t) * (0.6 + 0.4 * std::sin(2 * pi * 3 * t));
        double frequency = base * (1.0 + 0.3 * std::sin(2 * pi * 2 * t));
        phase1 += 2 * pi * frequency;
        phase2 += 2 * pi * frequency * 2.7;
        double value = amplitude * envelope * (0.7 * std::sin(phase1) + 0.3 * std::sin(phase2));
        value += noise.next() * amplitude / 40000.0;
        pcm[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
    return pcm;
}

}  // namespace tessavon::setup::forge
