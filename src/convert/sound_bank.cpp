// Sound banks (".hd" header and ".bd" body) to WAV samples and the text table "bank.tsv".
#include "convert/sound_bank.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/bank_samples.h"
#include "convert/event_delay.h"
#include "convert/tsv_row.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

// Converts a keyed sound bank into WAV samples and the table "bank.tsv", whose rows hold the
// master value, velocity map, LFO entries, programs with their tones, and effect sequences.
// Programs must be read before sequences: write_program_rows records the key range of each program
// in KeyRanges, and parse_event rejects a note whose program or key is not in it. Each sequence is
// parsed completely before its rows are written, because a jump may lead to a later event.
// Sections are found through offsets in the header, and the offsets inside a section count from
// the start of its table.
constexpr std::uint32_t absent = 0xFFFFFFFF;
constexpr std::uint16_t absent_entry = 0xFFFF;
constexpr std::uint32_t max_programs = 128;
constexpr std::uint32_t max_lfo_entries = 256;
constexpr std::uint64_t lfo_entry_size = 60;
constexpr std::uint32_t max_groups = 128;
constexpr std::uint32_t max_sequences = 4096;
// Counts the end event as well: 9999 events and their end are the longest sequence accepted.
constexpr std::size_t max_events = 10000;

using KeyRanges = std::array<std::optional<std::pair<std::uint8_t, std::uint8_t>>, max_programs>;

enum class EventKind { end, note, jump, vibrato_depth, vibrato_rate, volume_ramp, pitch_slide };

// One parsed event. A default-constructed one is the end event, which parse_sequence relies on.
// The first field of a jump is a byte offset while parsing and an event index afterwards.
struct EffectEvent {
    EventKind kind = EventKind::end;
    std::array<std::int32_t, 4> fields{};  // only the pitch slide's second field can be negative
    std::uint32_t delay = 0;
};

const char* event_name(EventKind kind) {
    switch (kind) {
        case EventKind::end:
            return "end";
        case EventKind::note:
            return "note";
        case EventKind::jump:
            return "jump";
        case EventKind::vibrato_depth:
            return "vibrato_depth";
        case EventKind::vibrato_rate:
            return "vibrato_rate";
        case EventKind::volume_ramp:
            return "volume_ramp";
        case EventKind::pitch_slide:
            return "pitch_slide";
    }
    return "";
}

// How many of the four fields go into the row. It must agree with what parse_event fills in for
// the kind, or values are lost or padding zeros appear as data.
std::size_t field_count(EventKind kind) {
    switch (kind) {
        case EventKind::end:
            return 0;
        case EventKind::jump:
            return 2;
        case EventKind::note:
        case EventKind::vibrato_depth:
        case EventKind::vibrato_rate:
            return 3;
        case EventKind::volume_ramp:
        case EventKind::pitch_slide:
            return 4;
    }
    return 0;
}

// Accepts only keyed banks: the word at 16, where music.cpp finds its program table, must be
// absent here. The header may be longer than the size it states, but not shorter.
void check_header(ByteView header, ByteView body) {
    bool valid = header.size() >= 128 && fixed_string(header, 12, 4) == "SShd" && read_u32le(header, 0) >= 128 &&
                 read_u32le(header, 0) <= header.size() && read_u32le(header, 4) == body.size() &&
                 read_u32le(header, 16) == absent;
    require(valid, "Unsupported keyed sound bank");
}

void write_lfo_rows(TextOutput& text, ByteView header) {
    std::uint32_t table = read_u32le(header, 24);
    // The LFO table is optional, and a bank without one simply gets no such rows.
    if (table == absent) return;
    std::uint32_t last = read_u16le(header, table);
    // The stored number is the last index, so 255 is the highest accepted and gives 256 entries.
    require(last + 1 <= max_lfo_entries, "Invalid LFO count");
    for (std::uint32_t j = 0; j <= last; ++j) {
        std::uint64_t entry = std::uint64_t{table} + read_u16le(header, std::uint64_t{table} + 2 + 2 * j);
        ByteView values = subview(header, entry, lfo_entry_size);
        TsvRow row(text);
        row.field("lfo").field(j);
        for (std::uint64_t i = 0; i < lfo_entry_size; ++i) row.field(read_u8(values, i));
        row.end();
    }
}

void write_program_rows(TextOutput& text, ByteView header, BankSamples& samples, KeyRanges& ranges) {
    std::uint64_t table = read_u32le(header, 36);
    std::uint32_t count = read_u16le(header, table) + 1u;
    require(count <= max_programs, "Too many effect programs");
    for (std::uint32_t u = 0; u < count; ++u) {
        std::uint16_t entry = read_u16le(header, table + 2 + 2 * u);
        // An absent program gets no row, and its range stays empty, so that a note naming it is
        // rejected later.
        if (entry == absent_entry) continue;
        std::uint64_t q = table + entry;
        require(read_u8(header, q) == 0xFF, "Expected keyed effect program");
        std::uint8_t lo = read_u8(header, q + 6);
        std::uint8_t hi = read_u8(header, q + 7);
        require(lo <= hi && hi <= 127, "Invalid effect key range");
        // Kept for parse_event, which checks the notes of the sequences against it.
        ranges[u] = std::pair{lo, hi};
        TsvRow(text)
            .field("program")
            .field(u)
            .field(read_u8(header, q + 1))
            .field(read_u8(header, q + 2))
            .field(read_u8(header, q + 4))
            .end();
        // A keyed program has one tone record for each key of its range, in key order. With lo 60
        // and hi 62 the records for keys 60, 61 and 62 are at q + 8, q + 24 and q + 40.
        for (std::uint32_t k = lo; k <= hi; ++k) {
            std::uint64_t t = q + 8 + 16 * (k - lo);
            // The sample comes first: its failures win over a record cut short after its offset.
            std::uint32_t index = samples.index_of(std::uint64_t{read_u16le(header, t + 4)} * 8);
            ByteView tone = subview(header, t, 16);
            TsvRow row(text);
            row.field("tone").field(u).field(k).field(index).field(read_u8(tone, 2));
            row.field(static_cast<std::int32_t>(static_cast<std::int8_t>(read_u8(tone, 3))));
            row.field(read_u16le(tone, 6)).field(read_u16le(tone, 8));
            for (std::uint64_t i = 10; i < 16; ++i) row.field(read_u8(tone, i));
            row.end();
        }
    }
}

// Reads the event at `b` and sets `length` to its size without the delay that follows, which is
// left to the caller. The end event must be ruled out first with is_end, as its 0xFF is
// unsupported here.
EffectEvent parse_event(ByteView header, std::uint64_t b, const KeyRanges& ranges, std::uint64_t& length) {
    EffectEvent event;
    std::uint8_t first = read_u8(header, b);
    auto at = [&](std::uint64_t i) { return static_cast<std::int32_t>(read_u8(header, b + i)); };
    if (first == 0xA0) {
        event.kind = EventKind::note;
        event.fields = {at(1), at(2), at(3), 0};
        auto key = event.fields[0];
        auto program = static_cast<std::size_t>(event.fields[2]);
        // The order of the tests matters: the program number is a raw byte up to 255, so it must
        // be below 128 before it indexes the ranges, and the range must exist before its ends are
        // read.
        require(program < max_programs && ranges[program] && ranges[program]->first <= key &&
                    key <= ranges[program]->second && event.fields[1] <= 127,
                "Invalid keyed sound event");
        length = 4;
        return event;
    }
    require(first == 0xB0, "Unsupported keyed sound event");
    switch (read_u8(header, b + 1)) {
        case 0x60:
            event.kind = EventKind::jump;
            // The target is a little-endian byte offset from the start of the sequence: bytes 0x2C
            // 0x01 give 44 + 256 = 300. It cannot be checked yet, as later events have no known
            // position.
            event.fields = {at(2) + 256 * at(3), at(4), 0, 0};
            length = 5;
            return event;
        case 0x01:
        case 0x02:
            event.kind = read_u8(header, b + 1) == 0x01 ? EventKind::vibrato_depth : EventKind::vibrato_rate;
            event.fields = {at(2), at(3), at(4), 0};
            length = 5;
            return event;
        case 0x07:
            event.kind = EventKind::volume_ramp;
            event.fields = {at(2), at(3), at(4), at(5)};
            length = 6;
            return event;
        case 0x41:
            event.kind = EventKind::pitch_slide;
            // The second field is signed, so a byte of 0xF6 becomes -10.
            event.fields = {at(2), static_cast<std::int8_t>(read_u8(header, b + 3)), at(4), at(5)};
            length = 6;
            return event;
        default:
            throw SetupError("Unsupported keyed sound event");
    }
}

bool is_end(ByteView header, std::uint64_t b) {
    // The later bytes are read only if the first is 0xFF, so a shorter event at the very end of
    // the header does not cause a read past it.
    return read_u8(header, b) == 0xFF && read_u8(header, b + 1) == 0x2F && read_u8(header, b + 2) == 0x00;
}

// Works in two passes: the first collects the events and where each starts, the second turns the
// byte offsets of jumps into event indexes.
std::vector<EffectEvent> parse_sequence(ByteView header, std::uint64_t start, const KeyRanges& ranges) {
    std::vector<EffectEvent> events;
    std::vector<std::uint64_t> positions;  // event start offsets from `start`, ascending
    std::uint64_t b = start;
    for (;;) {
        // Recorded for the end event too, so positions and events stay index for index alike and a
        // jump may lead to the end.
        positions.push_back(b - start);
        if (is_end(header, b)) {
            events.push_back(EffectEvent{});
            break;
        }
        std::uint64_t length = 0;
        EffectEvent event = parse_event(header, b, ranges, length);
        b += length;
        event.delay = read_event_delay(header, b, "Invalid effect delay");
        events.push_back(event);
        require(events.size() < max_events, "Unterminated keyed sequence");
    }
    for (EffectEvent& event : events) {
        if (event.kind != EventKind::jump) continue;
        auto target = static_cast<std::uint64_t>(event.fields[0]);
        // The positions ascend, so a binary search works. With events at 0, 5 and 10, target 10
        // becomes index 2, while target 7 finds 10, is no event start and fails.
        auto found = std::lower_bound(positions.begin(), positions.end(), target);
        require(found != positions.end() && *found == target, "Invalid effect jump");
        event.fields[0] = static_cast<std::int32_t>(found - positions.begin());
    }
    return events;
}

void write_event_row(TextOutput& text, const EffectEvent& event) {
    TsvRow row(text);
    row.field(event_name(event.kind));
    for (std::size_t i = 0; i < field_count(event.kind); ++i) {
        // This one field keeps its sign; the others are non-negative and written as unsigned.
        if (event.kind == EventKind::pitch_slide && i == 1) {
            row.field(event.fields[i]);
        } else {
            row.field(static_cast<std::uint32_t>(event.fields[i]));
        }
    }
    if (event.kind != EventKind::end) row.field(event.delay);
    row.end();
}

void write_sequence_rows(TextOutput& text, ByteView header, const KeyRanges& ranges) {
    std::uint64_t groups_table = read_u32le(header, 28);
    std::uint32_t groups = read_u16le(header, groups_table) + 1u;
    require(groups <= max_groups, "Too many effect groups");
    for (std::uint32_t j = 0; j < groups; ++j) {
        std::uint16_t entry = read_u16le(header, groups_table + 2 + 2 * j);
        if (entry == absent_entry) continue;
        // The lowest bit of a group entry is not part of the offset: 0x0025 leads to 0x0024. The
        // absent test must come before it is cleared, or 0xFFFF would no longer be recognised.
        std::uint64_t group = groups_table + (entry & ~1u);
        std::uint32_t sequences = read_u16le(header, group) + 1u;
        require(sequences <= max_sequences, "Too many sound sequences");
        for (std::uint32_t i = 0; i < sequences; ++i) {
            std::uint16_t start = read_u16le(header, group + 2 + 2 * i);
            if (start == absent_entry) continue;
            // Sequence offsets count from the groups table, not from their own group.
            std::vector<EffectEvent> events = parse_sequence(header, groups_table + start, ranges);
            // Absent groups and sequences are skipped without a row, so both numbers are written
            // to keep the original slots.
            TsvRow(text).field("sequence").field(j).field(i).end();
            for (const EffectEvent& event : events) write_event_row(text, event);
        }
    }
}

}  // namespace

NamedOutputs convert_sound_bank(ByteView header, ByteView body, const OutputLimits& limits) {
    check_header(header, body);
    NamedOutputs outputs;
    TextOutput text("bank.tsv", limits.limit("bank.tsv"));
    TsvRow(text).field("TESSAVON_SOUND_BANK").field(1u).end();
    TsvRow(text).field("master").field(read_u8(header, read_u32le(header, 32))).end();
    write_velocity_row(text, header, read_u32le(header, 20), "Invalid velocity map");
    write_lfo_rows(text, header);

    BankSamples samples(body, outputs, text, limits);
    KeyRanges ranges;
    // Needed even if the table is not wanted, because the tones decide which samples are asked
    // for.
    write_program_rows(text, header, samples, ranges);
    // The sequences are only rows of the table: without it they are not even read.
    if (!limits.wants("bank.tsv")) return outputs;
    write_sequence_rows(text, header, ranges);

    outputs["bank.tsv"] = Bytes(text.text.begin(), text.text.end());
    return outputs;
}

}  // namespace tessavon::setup
