// The sine from its Taylor series on a quarter turn, in 2^30 fixed point, mirrored to the other three.
#include "forge/fixed_sine.h"

namespace tessavon::setup::forge {
namespace {

// pi / 2 times 2^30.
constexpr std::int64_t half_pi = 1686629713;

}  // namespace

std::int64_t fixed_sine(std::uint32_t phase) {
    const std::uint32_t quadrant = phase >> 30;
    std::int64_t within = phase & (quarter_turn - 1);
    if (quadrant == 1 || quadrant == 3) within = sine_one - within;  // the falling half of each hump
    const std::int64_t x = (within * half_pi) >> 30;                 // radians, at most pi / 2
    const std::int64_t x2 = (x * x) >> 30;
    // x (1 - x^2/(2*3) (1 - x^2/(4*5) (1 - ... (1 - x^2/(14*15))))): the terms after x^15 are below 2^-30.
    std::int64_t series = sine_one;
    for (std::int64_t k = 14; k >= 2; k -= 2) series = sine_one - ((x2 * series) >> 30) / (k * (k + 1));
    const std::int64_t value = (x * series) >> 30;
    return quadrant >= 2 ? -value : value;
}

}  // namespace tessavon::setup::forge
