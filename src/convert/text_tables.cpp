// The game's binary lookup tables (speech words, motion sound cues, inventory, interactions) to text tables.
#include "convert/text_tables.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>

#include "convert/game_text.h"
#include "convert/tsv_row.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

// Converts four binary lookup tables into tab-separated text. Each converter checks its table's
// head and record count, reserves room for the expected text, writes a title row and then one row
// per record. The rows go through TsvRow into a TextOutput that carries the size limit, and
// to_output copies the finished text into bytes. Offsets and sizes are computed in 64 bits from
// 32-bit fields, so the sums and products cannot wrap before they are compared with the file size.
Bytes to_output(const TextOutput& output) {
    return to_bytes(as_bytes(output.text));
}

// What a text may still reserve: its expected size, but never more than its limit.
std::uint64_t reservation(std::uint64_t expected, std::uint64_t limit) {
    return std::min(expected, limit);
}

// The escaped text of a string that runs from `offset` to its NUL or to the end of the file. Its text is at
// least half as long as its bytes, so a string with no NUL within twice `room` bytes cannot fit and is not read
// further.
std::string inventory_string(ByteView source, std::uint64_t offset, std::uint64_t room) {
    ByteView rest = subview(source, offset, source.size() - offset);
    // Comparing with half the rest first keeps 2 * room + 2 from overflowing when there is no
    // limit, and keeps the window inside the rest. With room 10 and 100 bytes left, 22 bytes are
    // searched.
    const std::uint64_t window = room >= rest.size() / 2 ? rest.size() : 2 * room + 2;
    const void* nul = window == 0 ? nullptr : std::memchr(rest.data(), 0, window);
    // A window that covers the whole rest may lack a NUL, as the string then runs to the end of
    // the file. The name is empty because this converter makes a single output.
    if (nul == nullptr && window < rest.size()) throw OutputTooLarge("");
    return escape_text(decode_game_text(rest));
}

bool is_control_word(std::string_view text) {
    return text.empty() || text == ".S" || text == "...";
}

std::int32_t read_i32le(ByteView view, std::uint64_t offset) {
    return static_cast<std::int32_t>(read_u32le(view, offset));
}

// C's "%.9g" in the "C" locale: to_chars with a precision is defined to match it, sign of zero included.
void append_float_field(TsvRow& row, ByteView source, std::uint64_t offset) {
    // An exponent with all bits set means infinity or NaN, which the table does not accept.
    require((read_u32le(source, offset) & 0x7F800000u) != 0x7F800000u, "Invalid authored floating point value");
    char digits[32];
    // Nine significant digits need about 15 characters with sign, point and exponent, so the
    // buffer cannot run out and the error code is not examined.
    auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(read_f32le(source, offset)),
                                std::chars_format::general, 9);
    // to_chars writes no terminating NUL, so the length has to come from its end pointer.
    row.field(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

Bytes convert_speech_vocabulary(ByteView source, std::uint64_t limit) {
    std::uint64_t end = read_u32le(source, 0);
    std::uint32_t count = read_u32le(source, 4);
    // The table may end before the file does; bytes after `end` are ignored.
    require(end >= 8 && end <= source.size() && count >= 1 && count <= 4096, "Invalid speech word table");
    ByteView words = subview(source, 0, end);
    TextOutput text("", limit);
    text.text.reserve(reservation(64 + end * 3 / 2 + std::uint64_t{count} * 12, limit));
    TsvRow(text).field("TESSAVON_SPEECH_VOCABULARY").field(1u).end();
    TsvRow(text).field("id").field("kind").field("text").end();
    std::uint64_t position = 8;
    std::uint32_t spoken = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Limited to the table, so a word cannot find its NUL in the bytes after it. This also
        // keeps `position` from passing `end`, and the subtraction from wrapping.
        ByteView rest = subview(words, position, end - position);
        const void* nul = rest.empty() ? nullptr : std::memchr(rest.data(), 0, rest.size());
        require(nul != nullptr, "Unterminated speech word");
        std::uint64_t length = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(nul) - rest.data());
        std::string word = decode_game_text(subview(rest, 0, length));
        bool control = is_control_word(word);
        if (!control) ++spoken;
        TsvRow(text).field(k).field(control ? "control" : "spoken").field(word).end();
        position += length + 1;
    }
    // The counted words must fill the table exactly, so a count that is too low fails here, and
    // one that is too high fails above for want of a NUL. A table of control words alone is
    // refused as well.
    require(position == end && spoken > 0, "Invalid speech word count");
    return to_output(text);
}

Bytes convert_motion_sounds(ByteView source, std::uint64_t limit) {
    require(fixed_string(source, 0, 3) == "mse" && read_u32le(source, 4) == 0x20020720,
            "Unsupported motion sound table");
    std::uint64_t count = read_u32le(source, 8);
    // The length must match exactly: three cues need 16 + 8 * 3 = 40 bytes.
    require(source.size() == 16 + 8 * count, "Invalid motion sound length");
    TextOutput text("", limit);
    text.text.reserve(reservation(32 + count * 24, limit));
    TsvRow(text).field("TESSAVON_MOTION_SOUNDS").field(1u).end();
    for (std::uint64_t r = 0; r < count; ++r) {
        std::uint64_t at = 16 + 8 * r;
        // The fourth value of a cue is reduced to whether it is zero.
        TsvRow(text)
            .field("cue")
            .field(read_u16le(source, at))
            .field(read_u16le(source, at + 2))
            .field(read_u16le(source, at + 4))
            .field(read_u16le(source, at + 6) != 0 ? 1u : 0u)
            .end();
    }
    return to_output(text);
}

Bytes convert_inventory(ByteView source, std::uint64_t limit) {
    require(fixed_string(source, 0, 4) == "itd " && read_u32le(source, 4) == 0x10000, "Unsupported inventory table");
    std::uint64_t count = read_u32le(source, 8);
    std::uint64_t table_end = 16 + 32 * count;
    // This also bounds the count by the real file size before it is used to reserve memory.
    require(source.size() >= table_end, "Truncated inventory");
    TextOutput text("", limit);
    text.text.reserve(reservation(32 + count * 64, limit));
    TsvRow(text).field("TESSAVON_INVENTORY").field(1u).end();
    std::unordered_set<std::int32_t> ids;
    ids.reserve(count);
    for (std::uint64_t r = 0; r < count; ++r) {
        std::uint64_t at = 16 + 32 * r;
        require(ids.insert(read_i32le(source, at)).second, "Duplicate inventory record");
        std::string names[2];  // [0]: the string at +16, [1]: the one at +20; checked +20 first
        for (int k = 1; k >= 0; --k) {
            std::uint64_t offset = read_u32le(source, at + 16 + 4 * k);
            // Offsets count from the start of the file and must lie behind the records.
            // inventory_string subtracts the offset from the file size, so it must be within the
            // file here.
            require(offset >= table_end && offset < source.size(), "Invalid inventory string offset");
            // Text already written and the name already read both use up the limit. Once it is
            // spent the room is 0, as a plain subtraction would wrap.
            const std::uint64_t used = text.text.size() + names[0].size() + names[1].size();
            names[k] = inventory_string(source, offset, limit > used ? limit - used : 0);
        }
        TsvRow row(text);
        // The gap from 12 to 24 leaves out the two string offsets at 16 and 20, whose texts close
        // the row.
        for (std::uint64_t field : {0, 4, 8, 12, 24, 28}) row.field(read_i32le(source, at + field));
        row.field(names[0]).field(names[1]).end();
    }
    return to_output(text);
}

Bytes convert_interactions(ByteView source, std::uint64_t limit) {
    require(fixed_string(source, 0, 4) == "ana " && read_u32le(source, 4) == 0x10000, "Unsupported interaction table");
    std::uint64_t count = read_u32le(source, 8);
    std::uint64_t offsets_end = 16 + 4 * count;
    require(count <= 65536 && source.size() >= offsets_end, "Truncated interaction offsets");
    TextOutput text("", limit);
    text.text.reserve(reservation(32 + source.size() * 2, limit));
    TsvRow(text).field("TESSAVON_INTERACTIONS").field(1u).end();
    for (std::uint64_t r = 0; r < count; ++r) {
        std::uint64_t start = read_u32le(source, 16 + 4 * r);
        // A record has no length of its own: it ends where the next one starts, and the last at
        // the end of the file. The check below therefore also forces the starts to ascend.
        std::uint64_t end = r + 1 < count ? read_u32le(source, 16 + 4 * (r + 1)) : source.size();
        require(start >= offsets_end && start + 56 <= end && end <= source.size(), "Invalid interaction record");
        TsvRow row(text);
        row.field(static_cast<std::uint32_t>(r));
        for (std::uint64_t i = 0; i < 8; ++i) row.field(read_i32le(source, start + 4 * i));
        for (std::uint64_t i = 0; i < 4; ++i) append_float_field(row, source, start + 32 + 4 * i);
        // The fixed part is eight integers, four floats and two string lengths: 32 + 16 + 8 = 56
        // bytes.
        std::uint64_t text_at = start + 56;
        for (std::uint64_t length_at : {start + 48, start + 52}) {
            std::uint64_t length = read_u32le(source, length_at);
            require(text_at + length <= end, "Invalid interaction string");
            row.field(escape_text(decode_game_text(subview(source, text_at, length))));
            // Moves on by the stored length even if decoding stopped at an earlier NUL, so padding
            // in the first string does not shift the second.
            text_at += length;
        }
        row.end();
    }
    return to_output(text);
}

}  // namespace tessavon::setup
