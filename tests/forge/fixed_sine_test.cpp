// The forge's integer sine against the C library's, over every quadrant and at the quarter turns exactly.
#include "forge/fixed_sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "forge/rounding.h"

namespace tessavon::setup::forge {
namespace {

double exact_sine(std::uint64_t phase) {
    return std::sin(2 * std::numbers::pi * static_cast<double>(phase) / 4294967296.0) * 1073741824.0;
}

TEST(FixedSine, QuarterTurnsAreExact) {
    EXPECT_EQ(fixed_sine(0), 0);
    EXPECT_EQ(fixed_sine(quarter_turn), sine_one);
    EXPECT_EQ(fixed_sine(2 * quarter_turn), 0);
    EXPECT_EQ(fixed_sine(3 * quarter_turn), -sine_one);
    EXPECT_EQ(fixed_cosine(0), sine_one);
    EXPECT_EQ(fixed_cosine(2 * quarter_turn), -sine_one);
}

TEST(FixedSine, FollowsTheSineAroundTheWholeTurn) {
    // A step that is prime to the turn visits every part of every quadrant.
    for (std::uint64_t phase = 0; phase < (std::uint64_t{1} << 32); phase += 65521) {
        const auto value = static_cast<double>(fixed_sine(static_cast<std::uint32_t>(phase)));
        ASSERT_NEAR(value, exact_sine(phase), 2.0) << "phase " << phase;
    }
}

TEST(Rounding, HalvesGoAwayFromZeroAsLroundDoes) {
    struct Case {
        std::int64_t numerator;
        std::int64_t denominator;
    };
    const Case cases[] = {{5, 2}, {-5, 2}, {7, 2}, {-7, 2}, {4, 3}, {-4, 3}, {5, 3}, {-5, 3}, {0, 7}, {-1, 4096}};
    for (const Case& c : cases) {
        const long expected = std::lround(static_cast<double>(c.numerator) / static_cast<double>(c.denominator));
        EXPECT_EQ(round_divide(c.numerator, c.denominator), expected) << c.numerator << " / " << c.denominator;
        if (c.denominator == 2) {
            EXPECT_EQ(round_shift(c.numerator, 1), expected) << c.numerator << " >> 1";
        }
    }
}

}  // namespace
}  // namespace tessavon::setup::forge
