// The forge's sine in integers: the C library's sin and cos differ in their last bits between platforms, and
// every byte the forge writes must be the same on all of them.
#pragma once

#include <cstdint>

namespace tessavon::setup::forge {

// One turn is 2^32: a quarter turn is 1 << 30.
inline constexpr std::uint32_t quarter_turn = std::uint32_t{1} << 30;
// 1.0 in the results below.
inline constexpr std::int64_t sine_one = std::int64_t{1} << 30;

// sin(2 pi phase / 2^32) times 2^30, within 2 of the exact value rounded.
std::int64_t fixed_sine(std::uint32_t phase);

// cos(2 pi phase / 2^32) times 2^30.
inline std::int64_t fixed_cosine(std::uint32_t phase) {
    return fixed_sine(phase + quarter_turn);
}

}  // namespace tessavon::setup::forge
