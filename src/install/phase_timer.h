// The seconds each phase of an installation took, stored in the result's "timings" as the phases end.
#pragma once

#include <chrono>

#include "core/json.h"

namespace tessavon::setup {

class PhaseTimer {
public:
    using Clock = std::chrono::steady_clock;

    PhaseTimer(Json& timings, Clock::time_point start) : timings_(timings), last_(start) {}

    // Stores the seconds since the previous lap (the first counts from the start) under `name`.
    void lap(const char* name) {
        const Clock::time_point now = Clock::now();
        timings_[name] = seconds_between(last_, now);
        last_ = now;
    }

    static double seconds_between(Clock::time_point from, Clock::time_point to) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
    }

private:
    Json& timings_;
    Clock::time_point last_;
};

}  // namespace tessavon::setup
