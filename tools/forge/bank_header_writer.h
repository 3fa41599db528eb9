// The parts of the ".hd" bank header and its ".bd" body that music banks and keyed sound banks share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

// Little-endian fields patched into a header being written; an offset that does not fit 16 bits throws.
void put_bank_u16(Bytes& out, std::size_t at, std::uint32_t value);
void put_bank_u32(Bytes& out, std::size_t at, std::uint32_t value);

// Where the next byte appended to `out` lands.
std::uint32_t end_offset(const Bytes& out);

// The fixed part of a header: zero but for the "SShd" magic at 12.
Bytes bank_header_start();

// Appends the samples to the body and returns where each one starts.
std::vector<std::uint32_t> append_bank_samples(Bytes& body, const std::vector<Bytes>& samples);

// Appends the velocity table (two zero bytes, then its 128 entries) and returns its offset; 0xFFFFFFFF for none.
std::uint32_t append_velocity_table(Bytes& out, const std::optional<std::array<std::uint8_t, 128>>& velocity);

}  // namespace tessavon::setup::forge
