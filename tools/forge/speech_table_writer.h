// The speech engine's projection tables as the boot executable holds them, at their virtual addresses.
#pragma once

#include <array>
#include <cstdint>

#include "core/bytes.h"
#include "forge/elf_writer.h"

namespace tessavon::setup::forge {

inline constexpr std::uint32_t speech_descriptor_address = 0x341E68;
inline constexpr std::array<std::uint32_t, 3> speech_block_addresses = {0x340CB8, 0x340D10, 0x340D88};
inline constexpr std::array<std::uint32_t, 3> speech_block_lengths = {84, 84, 1412};
// One data segment that holds the blocks, the descriptors and the tables.
inline constexpr std::uint32_t speech_segment_address = 0x340000;
inline constexpr std::uint32_t speech_segment_size = 0x3000;

struct SpeechTables {
    // Each table is rows x columns values of 4 bytes; the descriptors record these dimensions.
    std::array<std::uint16_t, 3> rows = {21, 21, 1};
    std::array<std::uint16_t, 3> columns = {10, 10, 10};
    std::array<std::uint32_t, 3> table_addresses = {0x341E80, 0x3421C8, 0x342510};
    std::array<Bytes, 3> tables;  // rows x 40 bytes each
    std::array<Bytes, 3> blocks;  // 84, 84 and 1412 bytes
};

// Tables and blocks full of distinct float values.
SpeechTables patterned_speech_tables(std::uint32_t seed);

// Writes descriptors, tables and blocks into the writer's segments (which must hold them).
void place_speech_tables(ElfWriter& writer, const SpeechTables& tables);

// A boot executable: a small code segment and one data segment with the speech tables.
Bytes make_speech_executable(const SpeechTables& tables, ElfOptions options = {});

}  // namespace tessavon::setup::forge
