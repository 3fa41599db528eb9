// Integer division rounded as std::lround rounds, for writers that must give the same bytes on every platform.
#pragma once

#include <cstdint>

namespace tessavon::setup::forge {

// value / 2^bits, rounded half away from zero (as std::lround would).
inline std::int64_t round_shift(std::int64_t value, unsigned bits) {
    const std::int64_t half = std::int64_t{1} << (bits - 1);
    return value >= 0 ? (value + half) >> bits : -((-value + half) >> bits);
}

// numerator / denominator (above 0), rounded half away from zero.
inline std::int64_t round_divide(std::int64_t numerator, std::int64_t denominator) {
    return numerator >= 0 ? (numerator + denominator / 2) / denominator
                          : -((-numerator + denominator / 2) / denominator);
}

}  // namespace tessavon::setup::forge
