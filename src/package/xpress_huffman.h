// Decoder of the LZ77+Huffman stream of the Xpress Compression Algorithm ([MS-XCA]).
#pragma once

#include <cstdint>
#include <span>

#include "core/bytes.h"

namespace tessavon::setup {

// Every block decodes to this many bytes (the last may decode to fewer) and starts with its own code table.
inline constexpr std::uint64_t xpress_block_bytes = 65536;
// 512 code lengths of 4 bits each.
inline constexpr std::uint64_t xpress_table_bytes = 256;
inline constexpr unsigned xpress_max_code_length = 15;
inline constexpr unsigned xpress_symbol_count = 512;
inline constexpr unsigned xpress_min_match = 3;
inline constexpr unsigned xpress_max_offset = 65535;

// Decodes one stream into exactly `output.size()` bytes; matches reach back only inside `output`.
// Fails with "Cannot extract setup package file" when the stream does not make exactly that many bytes.
void decode_xpress_huffman(ByteView stream, std::span<std::uint8_t> output);

}  // namespace tessavon::setup
