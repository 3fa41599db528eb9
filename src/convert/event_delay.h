// The delay after a music or sound bank event: 1 to 4 bytes of 7 bits each, most significant first.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/error.h"

namespace tessavon::setup {

// Reads the delay at `position` and moves past it; a fourth byte that still has bit 7 set fails with `message`.
inline std::uint32_t read_event_delay(ByteView bytes, std::uint64_t& position, const char* message) {
    std::uint32_t delay = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t byte = read_u8(bytes, position++);
        delay = (delay << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return delay;
    }
    throw SetupError(message);
}

}  // namespace tessavon::setup
