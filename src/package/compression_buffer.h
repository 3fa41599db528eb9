// The buffer format of the Windows Compression API for XPRESS with Huffman coding: a header, then chunks.
#pragma once

#include <array>
#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

inline constexpr std::array<std::uint8_t, 4> compression_signature = {0x0A, 0x51, 0xE5, 0xC0};
inline constexpr std::uint8_t compression_header_bytes = 24;
inline constexpr std::uint8_t compression_check_offset = 6;
inline constexpr std::uint8_t compression_algorithm_xpress_huffman = 4;

// The low 8 bits of the CRC-32 of the 24-byte header without its check byte (offset 6).
std::uint8_t compression_header_check(ByteView header);

// Decodes a whole buffer into exactly `size` bytes, chunk by chunk.
// Fails with "Cannot extract setup package file" when the header is wrong or the chunks do not make `size` bytes.
Bytes decompress_buffer(ByteView buffer, std::uint64_t size);

}  // namespace tessavon::setup
