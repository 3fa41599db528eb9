// Seeded mutations of a valid source: every converter must either succeed or fail with SetupError.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "support/error_message.h"

namespace tessavon::setup::testing {

using testing_support::setup_error_message;

// A byte range of the source that holds fields which steer the reader.
struct HotRange {
    std::uint64_t begin;
    std::uint64_t end;
};

// Flips bytes, writes extreme 32-bit values into the hot ranges, truncates and extends.
inline void expect_only_setup_errors(const Bytes& valid, const std::function<void(ByteView)>& convert,
                                     std::uint32_t seed, int rounds,
                                     const std::vector<HotRange>& hot_ranges = {{0, 64}}) {
    std::mt19937 random(seed);
    const std::uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        Bytes source = valid;
        int kind = static_cast<int>(random() % 4);
        const HotRange& range = hot_ranges[random() % hot_ranges.size()];
        std::uint64_t hot_end = std::min<std::uint64_t>(range.end, source.size());
        std::uint64_t hot = hot_end > range.begin ? hot_end - range.begin : 0;
        if (kind == 0 && !source.empty()) {
            for (int k = 0; k < 4; ++k)
                source[random() % source.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        } else if (kind == 1 && hot >= 4) {
            std::uint64_t at = range.begin + random() % (hot - 3);
            std::uint32_t value = extremes[random() % std::size(extremes)];
            for (int k = 0; k < 4; ++k) source[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
        } else if (kind == 2) {
            source.resize(source.empty() ? 0 : random() % source.size());
        } else {
            for (std::uint32_t k = random() % 64; k > 0; --k) source.push_back(static_cast<std::uint8_t>(random()));
        }
        try {
            convert(source);
        } catch (const SetupError&) {
            ++failures;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "round " << round << " (mutation " << kind
                          << ") threw a non-setup error: " << error.what();
        }
    }
    // The mutations must reach the checks, or the test proves nothing.
    EXPECT_GT(failures, 0);
}

}  // namespace tessavon::setup::testing
