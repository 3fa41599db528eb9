// The standard CRC-32 (ISO-HDLC) that guards the compression framing's header.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// Continues a CRC-32 over more bytes; start with 0 for a fresh one.
std::uint32_t crc32_update(std::uint32_t crc, ByteView bytes);

inline std::uint32_t crc32(ByteView bytes) {
    return crc32_update(0, bytes);
}

}  // namespace tessavon::setup
