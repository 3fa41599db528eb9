// Length-limited canonical Huffman codes for the LZ77+Huffman encoder.
#pragma once

#include <array>
#include <cstdint>

namespace tessavon::setup {

inline constexpr unsigned huffman_symbol_count = 512;
using SymbolCounts = std::array<std::uint32_t, huffman_symbol_count>;
using CodeLengths = std::array<std::uint8_t, huffman_symbol_count>;
using Codes = std::array<std::uint16_t, huffman_symbol_count>;

// Code lengths of at most `max_length` bits for the counted symbols; always a complete code of at least two
// symbols, since decoders may refuse a code that leaves part of the code space unused.
CodeLengths limited_code_lengths(const SymbolCounts& counts, unsigned max_length);

// Canonical codes: shorter codes first, codes of equal length in symbol order.
Codes canonical_codes(const CodeLengths& lengths);

}  // namespace tessavon::setup
