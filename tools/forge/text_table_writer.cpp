// Writes the game's binary text tables, little-endian, texts as given.
#include "forge/text_table_writer.h"

#include <cstring>

namespace tessavon::setup::forge {
namespace {

// Serialises four kinds of lookup table into byte buffers. Fields are appended in file order, and
// values known only later, such as the end of the word area or a record's offset, are written back
// into space reserved for them. Stored offsets count from the start of the buffer. Texts are
// copied byte for byte, and only the word and inventory tables add a NUL after them.
void append_text(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void append_i32(Bytes& bytes, std::int32_t value) {
    append_u32le(bytes, static_cast<std::uint32_t>(value));
}

// Stores the bit pattern, not a converted number: 1.0f is written as 00 00 80 3F.
void append_f32(Bytes& bytes, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    append_u32le(bytes, bits);
}

// Overwrites four bytes that must already exist; it does not grow the buffer.
void put_u32(Bytes& bytes, std::uint64_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// The four-byte signature, the version and the record count, padded to 16 bytes.
Bytes table_header(const char (&signature)[5], std::uint32_t version, std::uint32_t count) {
    // The fifth array element is the literal's own NUL and is left out.
    Bytes bytes(signature, signature + 4);
    append_u32le(bytes, version);
    append_u32le(bytes, count);
    append_u32le(bytes, 0);
    return bytes;
}

}  // namespace

Bytes make_word_table(const WordTable& table) {
    Bytes bytes(8, 0);
    for (const std::string& word : table.words) {
        append_text(bytes, word);
        bytes.push_back(0);
    }
    // Taken before the trailer is added, so the trailer lies beyond the recorded end. The words
    // "ab" and "c" give 8 + 3 + 2 = 13.
    put_u32(bytes, 0, table.recorded_end.value_or(static_cast<std::uint32_t>(bytes.size())));
    put_u32(bytes, 4, table.recorded_count.value_or(static_cast<std::uint32_t>(table.words.size())));
    bytes.insert(bytes.end(), table.trailer.begin(), table.trailer.end());
    return bytes;
}

Bytes make_motion_sound_table(const std::vector<MotionSound>& records) {
    // The fourth signature byte is not part of the name; the game has a version digit there.
    Bytes bytes = table_header("mse1", 0x20020720, static_cast<std::uint32_t>(records.size()));
    for (const MotionSound& record : records) {
        append_u16le(bytes, record.a);
        append_u16le(bytes, record.b);
        append_u16le(bytes, record.c);
        append_u16le(bytes, record.d);
    }
    return bytes;
}

Bytes make_inventory_table(const std::vector<InventoryItem>& items) {
    Bytes bytes = table_header("itd ", 0x10000, static_cast<std::uint32_t>(items.size()));
    // Every record is 32 bytes: id 4, values 12, two offsets 8, tail 8. The string area's start is
    // therefore known before any record is written; for two items it is 16 + 64 = 80.
    std::uint64_t strings = bytes.size() + 32 * items.size();
    Bytes area;
    for (const InventoryItem& item : items) {
        append_i32(bytes, item.id);
        for (std::int32_t value : item.values) append_i32(bytes, value);
        for (const std::string* text : {&item.first_text, &item.second_text}) {
            // The offset is taken before the text joins the area. If the area starts at 80 and the
            // first text is "ab", the second text is at 83.
            append_u32le(bytes, static_cast<std::uint32_t>(strings + area.size()));
            append_text(area, *text);
            area.push_back(0);
        }
        for (std::int32_t value : item.tail) append_i32(bytes, value);
    }
    bytes.insert(bytes.end(), area.begin(), area.end());
    return bytes;
}

Bytes make_interaction_table(const std::vector<Interaction>& records) {
    Bytes bytes = table_header("ana ", 0x10000, static_cast<std::uint32_t>(records.size()));
    std::uint64_t offsets = bytes.size();
    // Reserves one offset per record, since record sizes vary with their texts and trailers.
    bytes.resize(offsets + 4 * records.size(), 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Interaction& record = records[r];
        // With two records the first starts at 16 + 8 = 24. Its fixed part takes 32 + 16 + 8 = 56
        // bytes, so texts of 3 and 5 bytes without a trailer put the second at 88.
        put_u32(bytes, offsets + 4 * r, static_cast<std::uint32_t>(bytes.size()));
        for (std::int32_t value : record.values) append_i32(bytes, value);
        for (float value : record.floats) append_f32(bytes, value);
        append_u32le(bytes, static_cast<std::uint32_t>(record.first_text.size()));
        append_u32le(bytes, static_cast<std::uint32_t>(record.second_text.size()));
        append_text(bytes, record.first_text);
        append_text(bytes, record.second_text);
        // No length is stored for the trailer; it only moves the start of the next record.
        bytes.insert(bytes.end(), record.trailer.begin(), record.trailer.end());
    }
    return bytes;
}

}  // namespace tessavon::setup::forge
