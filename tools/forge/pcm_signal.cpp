// Deterministic synthetic PCM for audio fixtures: speech-like tones with an envelope and a little noise, in
// integers only, so the samples are the same on every platform.
#include "forge/pcm_signal.h"

#include <algorithm>

#include "forge/fixed_sine.h"
#include "forge/rounding.h"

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
    const std::uint64_t length = std::max<std::uint64_t>(count, 1);
    // Phases and frequencies in turns times 2^32; the base tone is 0.004 to 0.020 cycles per sample.
    const std::int64_t base = (std::int64_t{4} + seed % 17) * (std::int64_t{1} << 32) / 1000;
    std::uint32_t phase1 = 0;
    std::uint32_t phase2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto t = static_cast<std::uint32_t>((std::uint64_t{i} << 32) / length);  // the position, 0 to 1
        // sin(pi t) (0.6 + 0.4 sin(6 pi t)): one rise and fall with three swells.
        const std::int64_t swell = (6 * sine_one + 4 * fixed_sine(3 * t)) / 10;
        const std::int64_t envelope = (fixed_sine(t / 2) * swell) >> 30;
        // base (1 + 0.3 sin(4 pi t)): the pitch glides up and down twice.
        const std::int64_t frequency = base + base * 3 * fixed_sine(2 * t) / 10 / sine_one;
        phase1 += static_cast<std::uint32_t>(frequency);
        phase2 += static_cast<std::uint32_t>(frequency * 27 / 10);
        const std::int64_t tone = (7 * fixed_sine(phase1) + 3 * fixed_sine(phase2)) / 10;
        std::int64_t value = round_shift(((envelope * tone) >> 30) * amplitude, 30);
        value += std::int64_t{noise.next()} * amplitude / 40000;
        pcm[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
    }
    return pcm;
}

}  // namespace tessavon::setup::forge
