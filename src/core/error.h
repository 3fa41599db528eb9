// The one failure kind of the system and the guard that raises it.
#pragma once

#include <stdexcept>
#include <string>

namespace tessavon::setup {

// A rule of the system was broken; the message is English UTF-8, capitalised, without a final period.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void require(bool condition, const char* message) {
    if (!condition) throw SetupError(message);
}

inline void require(bool condition, const std::string& message) {
    if (!condition) throw SetupError(message);
}

}  // namespace tessavon::setup
