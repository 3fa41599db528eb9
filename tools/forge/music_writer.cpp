// Music: the bank header ".hd" with its body ".bd", and the event sequence ".sq" of both variants.
#include "forge/music_writer.h"

#include <stdexcept>

#include "forge/bank_header_writer.h"
#include "forge/sound_bank_writer.h"

namespace tessavon::setup::forge {
namespace {

// Builds two kinds of music data in memory: a sound bank, as a header and a body, and an event
// sequence. write_music_bank appends the samples to the body first, because the tones in the
// header store where each sample landed, and fills in the sizes and table offsets last. The small
// music_ functions each build one MusicEvent. write_music_sequence lays such events out after a
// fixed start of 272 bytes: 16 bytes of general fields, then 16 channel rows of 16 bytes.
constexpr std::uint32_t events_start = 272;

MusicEvent event(std::uint8_t status, std::vector<std::uint8_t> data, std::uint32_t delay) {
    return MusicEvent{status, std::move(data), delay, false};
}

}  // namespace

// The channel is ORed in without a mask, here and in the functions below, so it must be 0 to 15.
// Channel 3 gives status 0x93.
MusicEvent music_note_on(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint32_t delay) {
    return event(static_cast<std::uint8_t>(0x90 | channel), {key, velocity}, delay);
}
MusicEvent music_note_off(std::uint8_t channel, std::uint8_t key, std::uint32_t delay) {
    return event(static_cast<std::uint8_t>(0x80 | channel), {key, 0}, delay);
}
MusicEvent music_controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value, std::uint32_t delay) {
    return event(static_cast<std::uint8_t>(0xB0 | channel), {controller, value}, delay);
}
MusicEvent music_loop_start(std::uint8_t channel, std::uint32_t delay) {
    return music_controller(channel, 99, 20, delay);
}
MusicEvent music_loop_end(std::uint8_t channel, std::uint32_t delay) {
    return music_controller(channel, 99, 30, delay);
}
MusicEvent music_program_change(std::uint8_t channel, std::uint8_t program, std::uint32_t delay) {
    return event(static_cast<std::uint8_t>(0xC0 | channel), {program}, delay);
}
// One data byte follows the status, not the two of a MIDI pitch bend.
MusicEvent music_pitch(std::uint8_t channel, std::uint8_t value, std::uint32_t delay) {
    return event(static_cast<std::uint8_t>(0xE0 | channel), {value}, delay);
}
// The tempo goes low byte first, so 300 becomes 0x2C, 0x01. No length byte follows 0x51, unlike in
// a MIDI file.
MusicEvent music_tempo(std::uint16_t tempo, std::uint32_t delay) {
    return event(0xFF, {0x51, static_cast<std::uint8_t>(tempo), static_cast<std::uint8_t>(tempo >> 8)}, delay);
}
// Bypasses event(), which clears the end flag. With the flag set, write_music_sequence puts no
// delay after the event.
MusicEvent music_end() {
    return MusicEvent{0xFF, {0x2F}, 0, true};
}

MusicBankFiles write_music_bank(const MusicBankDesign& given) {
    MusicBankDesign design = given;
    // The table stores the program count minus one and cannot express zero, so an empty list
    // becomes one absent program: a stored 0 and a single 0xFFFF.
    if (design.programs.empty()) design.programs.emplace_back();
    MusicBankFiles files;
    const std::vector<std::uint32_t> sample_offsets = append_bank_samples(files.body, design.samples);

    Bytes& out = files.header;
    out = bank_header_start();
    const std::uint32_t velocity = append_velocity_table(out, design.velocity);
    std::uint32_t table = end_offset(out);
    out.resize(out.size() + 2 + 2 * design.programs.size());
    put_bank_u16(out, table, static_cast<std::uint32_t>(design.programs.size() - 1));
    for (std::size_t u = 0; u < design.programs.size(); ++u) {
        if (!design.programs[u]) {
            put_bank_u16(out, table + 2 + 2 * u, 0xFFFF);
            files.programs.push_back(0);
            continue;
        }
        const MusicProgram& program = *design.programs[u];
        if (program.tones.empty() || program.tones.size() > 128)
            throw std::length_error("A music program needs 1 to 128 tones");
        std::uint32_t q = end_offset(out);
        files.programs.push_back(q);
        // The table counts from its own start, while files.programs keeps the offset within the
        // whole header.
        put_bank_u16(out, table + 2 + 2 * u, q - table);
        // The low 7 bits hold the tone count minus one, which is why 128 is the limit: one more
        // would spill into the flag bit. Three tones with the flag set give 0x82.
        auto head = static_cast<std::uint8_t>((program.flag ? 0x80 : 0) | (program.tones.size() - 1));
        out.insert(out.end(), {head, program.byte1, program.byte2, 0, program.byte4, 0, 0, 0});
        for (const MusicTone& tone : program.tones) {
            std::size_t j = out.size();
            out.resize(j + 16);
            out[j + 0] = tone.low_key;
            out[j + 1] = tone.high_key;
            out[j + 2] = tone.byte2;
            out[j + 3] = static_cast<std::uint8_t>(tone.byte3);
            // Stored in units of 8 bytes, so offset 4096 becomes 512. at() throws
            // std::out_of_range when the tone names a sample that the design does not have.
            put_bank_u16(out, j + 4, sample_offsets.at(tone.sample) / 8);
            put_bank_u16(out, j + 6, tone.word6);
            put_bank_u16(out, j + 8, tone.word8);
            out[j + 10] = tone.byte10;
            out[j + 11] = tone.byte11;
            out[j + 12] = tone.byte12;
            out[j + 13] = tone.byte13;
            out[j + 14] = tone.byte14;
            out[j + 15] = tone.byte15;
        }
    }
    // The header's own size is known only now, after the last tone.
    put_bank_u32(out, 0, end_offset(out));
    put_bank_u32(out, 4, end_offset(files.body));
    put_bank_u32(out, 16, table);
    put_bank_u32(out, 20, velocity);
    return files;
}

Bytes write_music_sequence(const MusicSequenceDesign& design) {
    Bytes out(events_start, 0);
    put_bank_u16(out, 0, design.value);
    put_bank_u16(out, 2, design.ticks_per_beat);
    put_bank_u16(out, 4, design.tempo);
    out[12] = 'S', out[13] = 'S', out[14] = 's', out[15] = 'q';
    for (std::size_t c = 0; c < 16; ++c) {
        std::size_t at = 16 + 16 * c;
        out[at + 2] = design.channels[c].byte2;
        out[at + 3] = design.channels[c].byte3;
        out[at + 4] = design.channels[c].byte4;
        out[at + 9] = design.channels[c].byte9;
        out[at + 10] = design.channels[c].byte10;
    }
    std::optional<std::uint8_t> previous;
    for (const MusicEvent& event : design.events) {
        // The first event always writes its status, since previous is still empty. The rule covers
        // 0xFF as well: an end event right after a tempo event shrinks to its data byte 0x2F.
        if (!(design.running_status && previous == event.status)) out.push_back(event.status);
        previous = event.status;
        out.insert(out.end(), event.data.begin(), event.data.end());
        if (!event.end) append_delay(out, event.delay);
    }
    return out;
}

}  // namespace tessavon::setup::forge
