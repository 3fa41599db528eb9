// Keyed sound banks: the ".hd" header (programs, tones, velocity and LFO tables, effect sequences) and the ".bd" body.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

// The tone record of one key of a program.
struct EffectTone {
    std::uint32_t sample = 0;  // index into SoundBankDesign::samples
    std::uint8_t byte2 = 0;
    std::int8_t byte3 = 0;
    std::uint16_t word6 = 0;
    std::uint16_t word8 = 0;
    std::array<std::uint8_t, 6> bytes10{};  // bytes 10 to 15
};

struct EffectProgram {
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
    std::uint8_t byte4 = 0;
    std::uint8_t low_key = 60;
    std::vector<EffectTone> tones;         // one per key from `low_key` up; may be empty to write a bad key range
    std::optional<std::uint8_t> high_key;  // default low_key + tones - 1
    std::uint8_t marker = 0xFF;            // byte 0
};

enum class EffectEventKind { note, jump, vibrato_depth, vibrato_rate, volume_ramp, pitch_slide };

// Fields in the order of the event's bytes; a jump's first field is the index of its target event
// (the end event is index size()), turned into a byte offset by the writer.
struct EffectEvent {
    EffectEventKind kind = EffectEventKind::note;
    std::array<std::int32_t, 4> fields{};
    std::uint32_t delay = 0;
};

using EffectSequence = std::vector<EffectEvent>;  // the writer appends the end event FF 2F 00
using EffectGroup = std::vector<std::optional<EffectSequence>>;

struct SoundBankDesign {
    std::uint8_t master = 100;
    std::optional<std::array<std::uint8_t, 128>> velocity;         // none: offset 0xFFFFFFFF
    std::optional<std::vector<std::array<std::uint8_t, 60>>> lfo;  // none: offset 0xFFFFFFFF
    std::vector<std::optional<EffectProgram>> programs;            // absent ones are written as 0xFFFF
    std::vector<std::optional<EffectGroup>> groups;
    std::vector<Bytes> samples;      // ADPCM, each a whole number of blocks
    bool odd_group_offsets = false;  // set the ignored bit 0 of every group offset
};

// Where the writer put things, for tests that change single bytes.
struct SoundBankLayout {
    std::uint32_t velocity = 0xFFFFFFFF;
    std::uint32_t lfo = 0xFFFFFFFF;
    std::uint32_t program_table = 0;
    std::vector<std::uint32_t> programs;  // header offset per program, 0 when absent
    std::uint32_t group_table = 0;
    std::vector<std::vector<std::uint32_t>> sequences;  // header offset of each sequence's first event, 0 when absent
    std::vector<std::uint32_t> samples;                 // body offset of each sample
};

struct SoundBankFiles {
    Bytes header;
    Bytes body;
    SoundBankLayout layout;
};

SoundBankFiles write_sound_bank(const SoundBankDesign& design);

// The variable-length delay: 7 bits per byte, most significant first, bit 7 on all but the last.
void append_delay(Bytes& out, std::uint32_t delay);

}  // namespace tessavon::setup::forge
