// The speech projection tables read out of the boot executable.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// The "LSN1" file: the three projection tables and three fixed blocks, copied unchanged.
Bytes convert_speech_normalization(ByteView executable);

// The `length` bytes at a virtual address of a 32-bit little-endian ELF image, found through its
// loadable segments; "Speech table outside ELF" when no segment holds them all.
ByteView segment_bytes(ByteView executable, std::uint32_t address, std::uint32_t length);

}  // namespace tessavon::setup
