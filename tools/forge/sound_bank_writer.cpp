// Keyed sound banks: the ".hd" header (programs, tones, velocity and LFO tables, effect sequences) and the ".bd" body.
#include "forge/sound_bank_writer.h"

#include "forge/bank_header_writer.h"

namespace tessavon::setup::forge {
namespace {

// Builds a bank as two growing byte buffers, a body of samples and a header of tables, and keeps
// the position of each piece in the layout. The samples are placed first because tone records
// store their body offsets. Each table reserves its count and slots, then appends its entries and
// fills a slot once that entry's position is known. Effect sequences are measured before they are
// written, so that a jump can point forward as well as back. The sizes and table offsets in the
// fixed part of the header are filled in last, when nothing more will be appended.
constexpr std::uint32_t master_position = 64;

void append_event(Bytes& out, const EffectEvent& event, std::uint32_t jump_target) {
    // Keeps only the low 8 bits, so a negative field is stored in two's complement: -1 becomes
    // 0xFF.
    auto byte = [&](std::int32_t value) { out.push_back(static_cast<std::uint8_t>(value)); };
    switch (event.kind) {
        case EffectEventKind::note:
            byte(0xA0);
            for (int i = 0; i < 3; ++i) byte(event.fields[i]);
            break;
        case EffectEventKind::jump:
            // The target goes out low byte first in exactly two bytes, so 0x1234 becomes 34 12 and
            // only offsets up to 0xFFFF are kept whole. fields[0], the event index, is never
            // written; fields[1] follows the target.
            byte(0xB0), byte(0x60), byte(static_cast<std::int32_t>(jump_target & 0xFF));
            byte(static_cast<std::int32_t>(jump_target >> 8)), byte(event.fields[1]);
            break;
        case EffectEventKind::vibrato_depth:
        case EffectEventKind::vibrato_rate:
            byte(0xB0), byte(event.kind == EffectEventKind::vibrato_depth ? 0x01 : 0x02);
            for (int i = 0; i < 3; ++i) byte(event.fields[i]);
            break;
        case EffectEventKind::volume_ramp:
        case EffectEventKind::pitch_slide:
            byte(0xB0), byte(event.kind == EffectEventKind::volume_ramp ? 0x07 : 0x41);
            for (int i = 0; i < 4; ++i) byte(event.fields[i]);
            break;
    }
    append_delay(out, event.delay);
}

// Measures an event by really writing it, so the length cannot drift from append_event. Target 0
// will do because a jump spends two bytes on any target. A note with delay 0 takes 5 bytes, and
// with delay 200 it takes 6.
std::size_t event_length(const EffectEvent& event) {
    Bytes scratch;
    append_event(scratch, event, 0);
    return scratch.size();
}

// Works in two passes: the first only adds up lengths, the second writes the events with their
// jump targets resolved.
void append_sequence(Bytes& out, const EffectSequence& sequence) {
    // Event starts, relative to the sequence start, so that jumps can name events by index.
    std::vector<std::uint32_t> starts;
    std::uint32_t position = 0;
    for (const EffectEvent& event : sequence) {
        starts.push_back(position);
        position += static_cast<std::uint32_t>(event_length(event));
    }
    // Two notes with delay 0 give starts 0, 5 and 10, so index 2 is a valid jump target.
    starts.push_back(position);  // the end event
    for (const EffectEvent& event : sequence) {
        std::uint32_t target = 0;
        // at() throws std::out_of_range for an index past the end event, and for a negative one,
        // which turns into a huge size_t.
        if (event.kind == EffectEventKind::jump) target = starts.at(static_cast<std::size_t>(event.fields[0]));
        append_event(out, event, target);
    }
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
}

}  // namespace

void append_delay(Bytes& out, std::uint32_t delay) {
    // At least one group, so delay 0 still writes a byte, and at most four, so bits 28 and up are
    // dropped. Delay 200 needs two groups, 1 and 72, and is written as 81 48.
    int groups = 1;
    while (groups < 4 && (delay >> (7 * groups)) != 0) ++groups;
    for (int g = groups - 1; g >= 0; --g) {
        auto bits = static_cast<std::uint8_t>((delay >> (7 * g)) & 0x7F);
        out.push_back(g ? static_cast<std::uint8_t>(bits | 0x80) : bits);
    }
}

SoundBankFiles write_sound_bank(const SoundBankDesign& given) {
    // The tables count their entries minus one, so an empty list is written as one absent entry.
    SoundBankDesign design = given;
    if (design.programs.empty()) design.programs.emplace_back();
    if (design.groups.empty()) design.groups.emplace_back();
    SoundBankFiles files;
    SoundBankLayout& layout = files.layout;
    layout.samples = append_bank_samples(files.body, design.samples);

    Bytes& out = files.header;
    out = bank_header_start();
    put_bank_u32(out, 16, 0xFFFFFFFF);
    put_bank_u32(out, 32, master_position);
    out[master_position] = design.master;

    layout.velocity = append_velocity_table(out, design.velocity);
    if (design.lfo) {
        layout.lfo = end_offset(out);
        std::size_t entries = design.lfo->size();
        out.resize(out.size() + 2 + 2 * entries);
        put_bank_u16(out, layout.lfo, static_cast<std::uint32_t>(entries - 1));
        for (std::size_t j = 0; j < entries; ++j) {
            // Offsets count from the start of this table and are taken before the entry is
            // appended. With two entries the first lies at 2 + 4 = 6 and the second at 66.
            put_bank_u16(out, layout.lfo + 2 + 2 * j, end_offset(out) - layout.lfo);
            out.insert(out.end(), (*design.lfo)[j].begin(), (*design.lfo)[j].end());
        }
    }

    layout.program_table = end_offset(out);
    out.resize(out.size() + 2 + 2 * design.programs.size());
    put_bank_u16(out, layout.program_table, static_cast<std::uint32_t>(design.programs.size() - 1));
    for (std::size_t u = 0; u < design.programs.size(); ++u) {
        std::size_t slot = layout.program_table + 2 + 2 * u;
        if (!design.programs[u]) {
            put_bank_u16(out, slot, 0xFFFF);
            // The 0 keeps layout.programs in step with design.programs, so both can be used with
            // the same index.
            layout.programs.push_back(0);
            continue;
        }
        const EffectProgram& program = *design.programs[u];
        std::uint32_t q = end_offset(out);
        layout.programs.push_back(q);
        // Program offsets are relative to the program table, while the layout keeps q relative to
        // the whole header.
        put_bank_u16(out, slot, q - layout.program_table);
        std::size_t keys = program.tones.size();
        // With low_key 60, three tones give 62. No tones give 59, which is below low_key and so
        // forms the bad range.
        std::uint8_t high = program.high_key.value_or(static_cast<std::uint8_t>(program.low_key + keys - 1));
        // These eight bytes come directly before the tones, so the record for key low_key + k
        // starts at q + 8 + 16 * k.
        out.insert(out.end(),
                   {program.marker, program.byte1, program.byte2, 0, program.byte4, 0, program.low_key, high});
        for (const EffectTone& tone : program.tones) {
            // An index is used instead of a pointer because the buffer may move when it grows.
            // Bytes 0 and 1 of the record are left at zero.
            std::size_t t = out.size();
            out.resize(t + 16);
            out[t + 2] = tone.byte2;
            out[t + 3] = static_cast<std::uint8_t>(tone.byte3);
            // Body offsets are stored in units of 8 bytes, so a sample at 4096 is written as 512.
            // at() throws when the tone names a sample that does not exist.
            put_bank_u16(out, t + 4, layout.samples.at(tone.sample) / 8);
            put_bank_u16(out, t + 6, tone.word6);
            put_bank_u16(out, t + 8, tone.word8);
            for (int i = 0; i < 6; ++i) out[t + 10 + i] = tone.bytes10[i];
        }
    }

    std::uint32_t g = end_offset(out);
    layout.group_table = g;
    out.resize(out.size() + 2 + 2 * design.groups.size());
    put_bank_u16(out, g, static_cast<std::uint32_t>(design.groups.size() - 1));
    for (std::size_t j = 0; j < design.groups.size(); ++j) {
        // Absent groups get an empty row too, so the outer index is always the group index.
        layout.sequences.emplace_back();
        if (!design.groups[j]) {
            put_bank_u16(out, g + 2 + 2 * j, 0xFFFF);
            continue;
        }
        if ((out.size() - g) % 2) out.push_back(0);  // even offsets from the table: their bit 0 is ignored
        const EffectGroup& group = *design.groups[j];
        std::uint32_t h = end_offset(out);
        // h - g is even here, so setting bit 0 never disturbs the offset itself: 10 becomes 11.
        put_bank_u16(out, g + 2 + 2 * j, (h - g) | (design.odd_group_offsets ? 1u : 0u));
        out.resize(out.size() + 2 + 2 * group.size());
        put_bank_u16(out, h, static_cast<std::uint32_t>(group.size() - 1));
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (!group[i]) {
                put_bank_u16(out, h + 2 + 2 * i, 0xFFFF);
                layout.sequences.back().push_back(0);
                continue;
            }
            std::uint32_t start = end_offset(out);
            layout.sequences.back().push_back(start);
            // Sequence offsets count from the group table g, not from the group's own start h, and
            // get no even padding.
            put_bank_u16(out, h + 2 + 2 * i, start - g);
            append_sequence(out, *group[i]);
        }
    }

    // The header must have its final size here, since that size is itself one of the fields. An
    // absent LFO table keeps the layout's default 0xFFFFFFFF.
    put_bank_u32(out, 0, end_offset(out));
    put_bank_u32(out, 4, end_offset(files.body));
    put_bank_u32(out, 20, layout.velocity);
    put_bank_u32(out, 24, layout.lfo);
    put_bank_u32(out, 28, layout.group_table);
    put_bank_u32(out, 36, layout.program_table);
    return files;
}

}  // namespace tessavon::setup::forge
