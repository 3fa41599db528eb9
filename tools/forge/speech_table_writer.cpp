// Places the speech projection tables and their descriptors into a forged boot executable.
#include "forge/speech_table_writer.h"

#include <cstring>

namespace tessavon::setup::forge {
namespace {

Bytes float_values(std::uint32_t count, std::uint32_t seed) {
    Bytes bytes;
    bytes.reserve(count * 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        float value = static_cast<float>(seed) * 0.5f + static_cast<float>(i) * 0.03125f - 3.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        append_u32le(bytes, bits);
    }
    return bytes;
}

}  // namespace

SpeechTables patterned_speech_tables(std::uint32_t seed) {
    SpeechTables tables;
    // Each array gets its own derived seed and so its own first value: seed 1 gives 7, 8 and 9 for
    // the tables and 14, 15 and 16 for the blocks.
    for (std::size_t t = 0; t < 3; ++t) {
        tables.tables[t] =
            float_values(std::uint32_t{tables.rows[t]} * tables.columns[t], seed * 7 + static_cast<std::uint32_t>(t));
        tables.blocks[t] = float_values(speech_block_lengths[t] / 4, seed * 11 + static_cast<std::uint32_t>(t) + 3);
    }
    return tables;
}

void place_speech_tables(ElfWriter& writer, const SpeechTables& tables) {
    for (std::uint32_t t = 0; t < 3; ++t) {
        // A descriptor is 8 bytes: the table's address, then rows and columns as 16-bit values.
        std::uint32_t descriptor = speech_descriptor_address + 8 * t;
        writer.place_u32(descriptor, tables.table_addresses[t]);
        writer.place_u16(descriptor + 4, tables.rows[t]);
        writer.place_u16(descriptor + 6, tables.columns[t]);
        writer.place(tables.table_addresses[t], tables.tables[t]);
        writer.place(speech_block_addresses[t], tables.blocks[t]);
    }
}

Bytes make_speech_executable(const SpeechTables& tables, ElfOptions options) {
    ElfWriter writer(options);
    ElfSegment code;
    code.virtual_address = 0x100000;
    code.content = Bytes(256, 0);
    code.flags = 5;  // read, execute
    writer.add_segment(std::move(code));
    writer.add_segment(speech_segment_address, speech_segment_size);
    place_speech_tables(writer, tables);
    return writer.write();
}

}  // namespace tessavon::setup::forge
