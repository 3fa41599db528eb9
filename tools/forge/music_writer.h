// Music: the bank header ".hd" with its body ".bd", and the event sequence ".sq" of both variants.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

struct MusicTone {
    std::uint32_t sample = 0;  // index into MusicBankDesign::samples
    std::uint8_t low_key = 0;
    std::uint8_t high_key = 127;
    std::uint8_t byte2 = 60;
    std::int8_t byte3 = 0;
    std::uint16_t word6 = 0;
    std::uint16_t word8 = 0;
    std::uint8_t byte10 = 0;  // the reader accepts only 0
    std::uint8_t byte11 = 64;
    std::uint8_t byte12 = 64;
    std::uint8_t byte13 = 0;
    std::uint8_t byte14 = 127;  // the reader accepts only 127
    std::uint8_t byte15 = 0;
};

struct MusicProgram {
    bool flag = false;  // bit 7 of byte 0
    std::uint8_t byte1 = 100;
    std::uint8_t byte2 = 64;
    std::uint8_t byte4 = 0;
    std::vector<MusicTone> tones;  // 1 to 128
};

struct MusicBankDesign {
    std::optional<std::array<std::uint8_t, 128>> velocity;  // none: offset 0xFFFFFFFF
    std::vector<std::optional<MusicProgram>> programs;      // absent ones are written as 0xFFFF
    std::vector<Bytes> samples;                             // ADPCM
};

struct MusicBankFiles {
    Bytes header;
    Bytes body;
    std::vector<std::uint32_t> programs;  // header offset per program, 0 when absent
};

MusicBankFiles write_music_bank(const MusicBankDesign& design);

struct MusicChannel {
    std::uint8_t byte2 = 100;
    std::uint8_t byte3 = 64;
    std::uint8_t byte4 = 0;
    std::uint8_t byte9 = 0;  // modulation: variant 2 accepts only 0
    std::uint8_t byte10 = 0;
};

// One event: its status byte, its data bytes and the delay after it (none for the end event).
struct MusicEvent {
    std::uint8_t status = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t delay = 0;
    bool end = false;
};

MusicEvent music_note_on(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint32_t delay);
MusicEvent music_note_off(std::uint8_t channel, std::uint8_t key, std::uint32_t delay);
MusicEvent music_controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value, std::uint32_t delay);
MusicEvent music_loop_start(std::uint8_t channel, std::uint32_t delay);
MusicEvent music_loop_end(std::uint8_t channel, std::uint32_t delay);
MusicEvent music_program_change(std::uint8_t channel, std::uint8_t program, std::uint32_t delay);
MusicEvent music_pitch(std::uint8_t channel, std::uint8_t value, std::uint32_t delay);
MusicEvent music_tempo(std::uint16_t tempo, std::uint32_t delay);
MusicEvent music_end();

struct MusicSequenceDesign {
    std::uint16_t value = 0;  // the u16 at 0, written in the second row
    std::uint16_t ticks_per_beat = 480;
    std::uint16_t tempo = 120;
    std::array<MusicChannel, 16> channels{};
    std::vector<MusicEvent> events;  // the last one is normally music_end()
    bool running_status = true;      // leave out a status byte equal to the previous one
};

Bytes write_music_sequence(const MusicSequenceDesign& design);

}  // namespace tessavon::setup::forge
