// Tests of music conversion: the exact sequence table of both variants, event times, and every failure.
#include "convert/music.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/adpcm.h"
#include "convert/bank_samples.h"
#include "convert/source_mutations.h"
#include "forge/adpcm_encoder.h"
#include "forge/music_writer.h"
#include "forge/pcm_signal.h"

namespace tessavon::setup {
namespace {

using forge::MusicEvent;
using testing::setup_error_message;

// Describes a music bank and a sequence as designs, lets the forge writers turn them into bytes,
// and compares what convert_music makes of them with literal tables or error messages. The bank
// built here and the events from example_events are the common starting point; the expected rows
// below are written for exactly these values and must change with them. The sparse form puts an
// absent program between the two real ones, which variant 2 accepts and variant 1 refuses. Failure
// tests write valid files and then damage one place, or write a sequence around one bad event.
forge::MusicBankDesign example_bank(bool sparse) {
    forge::MusicBankDesign design;
    forge::AdpcmEncodeOptions looping;
    looping.loops = true;
    looping.loop_start_sample = 60;
    design.samples = {forge::encode_adpcm(forge::synthetic_pcm(100, 1), looping),
                      forge::encode_adpcm(forge::synthetic_pcm(40, 2))};
    forge::MusicProgram first;
    first.flag = true;
    first.byte1 = 100, first.byte2 = 64, first.byte4 = 3;
    forge::MusicTone low;
    low.sample = 0, low.low_key = 0, low.high_key = 59, low.byte2 = 60, low.byte3 = -2;
    low.word6 = 1, low.word8 = 65535, low.byte11 = 64, low.byte12 = 65, low.byte13 = 200, low.byte15 = 0x9F;
    forge::MusicTone high = low;  // shares the sample
    high.low_key = 60, high.high_key = 127, high.byte3 = 5;
    first.tones = {low, high};
    forge::MusicProgram last;
    last.byte1 = 1, last.byte2 = 2, last.byte4 = 255;
    forge::MusicTone only;
    only.sample = 1;
    last.tones = {only};
    if (sparse) {
        design.programs = {first, std::nullopt, last};
    } else {
        design.programs = {first, last};
    }
    return design;
}

// Wraps events in a valid sequence header, so tests differ only in the events they pass.
// Resolution and tempo keep the design's defaults, which the times in this file take as 480 and
// 120.
forge::MusicSequenceDesign sequence_spec(std::vector<MusicEvent> events) {
    forge::MusicSequenceDesign design;
    design.value = 42;
    for (std::uint8_t c = 0; c < 16; ++c) {
        // The channel number is worked into the values so that exchanged channels or columns show:
        // channel 15 gets 115, 64, 15, 0 and 30. The fourth value stays 0 and has no column in the
        // expected rows.
        design.channels[c] = {static_cast<std::uint8_t>(100 + c), 64, c, 0, static_cast<std::uint8_t>(2 * c)};
    }
    design.events = std::move(events);
    return design;
}

// At 480 ticks per beat and 120 beats per minute a tick is 50 frames; at 60 it is 100.
std::vector<MusicEvent> example_events() {
    // The last argument of an event is the delay after it, not before it. The first note therefore
    // starts at 480 * 50 = 24000, and the 480 ticks after the change to tempo 60 already count 100
    // frames each: 24050 + 48000 = 72050.
    return {forge::music_loop_start(0, 480),
            forge::music_note_on(0, 60, 100, 1),
            forge::music_note_on(0, 62, 90, 0),
            forge::music_program_change(1, 2, 0),
            forge::music_tempo(60, 480),
            forge::music_pitch(1, 64, 0),
            forge::music_controller(1, 7, 100, 1),
            forge::music_loop_end(1, 3),
            forge::music_tempo(120, 2),
            forge::music_end()};
}

std::string text_of(const NamedOutputs& outputs) {
    const Bytes& bytes = outputs.at("sequence.tsv");
    return std::string(bytes.begin(), bytes.end());
}

// Mirrors the channel values of sequence_spec, so the two must be changed together.
std::string channel_rows() {
    std::string rows;
    for (int c = 0; c < 16; ++c) {
        rows += "channel\t" + std::to_string(c) + "\t" + std::to_string(100 + c) + "\t64\t" + std::to_string(c) + "\t" +
                std::to_string(2 * c) + "\n";
    }
    return rows;
}

// The row expected when the bank design sets no velocity map: each of the 128 values stands for
// itself.
std::string identity_velocity() {
    std::string row = "velocity";
    for (int v = 0; v < 128; ++v) row += "\t" + std::to_string(v);
    return row + "\n";
}

// The ADPCM blocks hold 28 samples, so the loop start asked for at sample 60 falls in the third
// block and is reported as 56. After the program and the two keys a tone row gives byte2, the
// sample, byte11, byte12, byte13, byte15, word6, word8 and byte3, the last one signed. The second
// tone uses the same sample and so gets no sample row of its own.
const char* const example_rows =
    "sample\t0\tsamples/000.wav\t56\t1\n"
    "tone\t0\t0\t59\t60\t0\t64\t65\t200\t159\t1\t65535\t-2\n"
    "tone\t0\t60\t127\t60\t0\t64\t65\t200\t159\t1\t65535\t5\n";

// The second number is the status with the channel in its low four bits: 193 is 0xC1, a program
// change on channel 1. Loop markers appear as controller 99 with value 20 for the start and 30 for
// the end. The two tempo events and the end have no row; they show only in the times and in the
// total length.
const char* const example_event_rows =
    "event\t0\t176\t99\t20\n"
    "event\t24000\t144\t60\t100\n"
    "event\t24050\t144\t62\t90\n"
    "event\t24050\t193\t2\t0\n"
    "event\t72050\t225\t64\t0\n"
    "event\t72050\t177\t7\t100\n"
    "event\t72150\t177\t99\t30\n";

// Compares the complete text, so the order of rows counts too: a sample row stands before the
// first tone that uses it, and the events come last.
TEST(Music, Variant1WritesTheSequenceTableExactly) {
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(false));
    Bytes sequence = forge::write_music_sequence(sequence_spec(example_events()));
    NamedOutputs outputs = convert_music(sequence, bank.header, bank.body, 1);
    // The last tempo event's own delay of 2 ticks runs at 120: 72150 + 3 * 100 + 2 * 50.
    std::string expected = "TESSAVON_MUSIC\t1\nloop\t72550\t42\n" + identity_velocity() + channel_rows() +
                           "program\t0\t100\t64\t3\t1\n" + example_rows +
                           "program\t1\t1\t2\t255\t0\n"
                           "sample\t1\tsamples/001.wav\t0\t0\n"
                           "tone\t1\t0\t127\t60\t1\t64\t64\t0\t0\t0\t0\t0\n" +
                           example_event_rows;
    EXPECT_EQ(text_of(outputs), expected);
    // One table and two WAV files: three tones use only two different samples, and a shared sample
    // is written once.
    ASSERT_EQ(outputs.size(), 3u);
    DecodedSample sample = decode_sample(bank.body, 0, true);
    // The samples start after the 44 byte WAV header and must equal a direct decode of the same
    // place in the bank body.
    EXPECT_EQ(Bytes(outputs.at("samples/000.wav").begin() + 44, outputs.at("samples/000.wav").end()), sample.pcm);
    // Offset 24 of the WAV header holds the sample rate.
    EXPECT_EQ(read_u32le(outputs.at("samples/001.wav"), 24), 48000u);
}

// Variant 2 names its total length with "length" where variant 1 writes "loop". An absent program
// keeps its number and gets a row with fixed values and no tones, so the program after it is still
// number 2.
TEST(Music, Variant2WritesAbsentProgramsAndTheLength) {
    forge::MusicBankDesign design = example_bank(true);
    std::array<std::uint8_t, 128> velocity{};
    // Nearly all entries are 0, so a converter that ignored the map and wrote the identity row
    // would fail.
    velocity[127] = 127;
    design.velocity = velocity;
    forge::MusicBankFiles bank = forge::write_music_bank(design);
    Bytes sequence = forge::write_music_sequence(sequence_spec(example_events()));
    std::string text = text_of(convert_music(sequence, bank.header, bank.body, 2));
    std::string velocity_row = "velocity";
    for (int v = 0; v < 128; ++v) velocity_row += v == 127 ? "\t127" : "\t0";
    std::string expected = "TESSAVON_MUSIC\t2\nlength\t72550\t42\n" + velocity_row + "\n" + channel_rows() +
                           "program\t0\t100\t64\t3\t1\n" + example_rows + "program\t1\t0\t64\t0\t0\n" +
                           "program\t2\t1\t2\t255\t0\n"
                           "sample\t1\tsamples/001.wav\t0\t0\n"
                           "tone\t2\t0\t127\t60\t1\t64\t64\t0\t0\t0\t0\t0\n" +
                           example_event_rows;
    EXPECT_EQ(text, expected);

    // The same files are refused as variant 1, which shows that the gap is judged by variant and
    // is not a fault of the bank.
    EXPECT_EQ(setup_error_message([&] { convert_music(sequence, bank.header, bank.body, 1); }),
              "Sparse version 1 music program");
}

TEST(Music, RunningStatusCarriesOverMetaEvents) {
    forge::MusicSequenceDesign design = sequence_spec(example_events());
    Bytes compact = forge::write_music_sequence(design);
    design.running_status = false;
    Bytes explicit_status = forge::write_music_sequence(design);
    // The second note, the loop end after a controller and the end after a tempo event need no status.
    ASSERT_EQ(compact.size() + 3, explicit_status.size());
    // The last byte is the end event's type alone. Its status byte is left out because the tempo
    // event before it was a meta event as well.
    EXPECT_EQ(compact[compact.size() - 1], 0x2F);
    EXPECT_EQ(compact[compact.size() - 2], 0x02);  // the tempo event's delay, right before the bare 2F
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(false));
    // Compares the whole output sets, the WAV files included, so leaving out status bytes may
    // change nothing at all.
    EXPECT_EQ(convert_music(compact, bank.header, bank.body, 1),
              convert_music(explicit_status, bank.header, bank.body, 1));

    // A data byte after a tempo event is another meta event: here a second tempo change.
    std::vector<MusicEvent> events = {forge::music_loop_start(0, 0), forge::music_tempo(60, 0),
                                      forge::music_tempo(30, 1), forge::music_loop_end(0, 1), forge::music_end()};
    Bytes sequence = forge::write_music_sequence(sequence_spec(events));
    // The events start at 272, after 16 header bytes and 16 channel records of 16 bytes. The loop
    // start takes 4 bytes and the first tempo event 5, delays included, so the second tempo event
    // begins at 281, with its type where a status byte could have stood.
    ASSERT_EQ(sequence[272 + 4 + 5], 0x51);  // no status byte before the second tempo event
    std::string text = text_of(convert_music(sequence, bank.header, bank.body, 1));
    EXPECT_NE(text.find("loop\t400\t42\n"), std::string::npos);  // 480 ticks per beat at 30: 200 frames per tick
}

// Event times: the accumulator is rounded per event, so fractions add up before rounding.
TEST(Music, EventTimesAtDifferentResolutions) {
    // The three notes of a case lie the same delay apart, so times holds 0, one delay and two
    // delays in frames.
    struct Case {
        std::uint16_t ticks_per_beat;
        std::uint16_t tempo;
        std::uint32_t delay;
        std::vector<std::uint32_t> times;
    };
    // A tick lasts 48000 * 60 / (ticks per beat * tempo) frames. At 96 and 130 that is 230.77, so
    // the notes fall at 231 and, from 461.54, at 462; cutting off the fraction would give 230 and
    // 461.
    const Case cases[] = {
        {480, 120, 480, {0, 24000, 48000}}, {480, 120, 1, {0, 50, 100}}, {96, 130, 1, {0, 231, 462}},
        {1, 1, 1, {0, 2880000, 5760000}},   {4096, 1000, 3, {0, 2, 4}},  // 3 ticks are 2.109375 frames
    };
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(false));
    for (const Case& c : cases) {
        forge::MusicSequenceDesign design =
            sequence_spec({forge::music_note_on(0, 60, 1, c.delay), forge::music_note_on(0, 61, 1, c.delay),
                           forge::music_note_on(0, 62, 1, c.delay), forge::music_end()});
        design.ticks_per_beat = c.ticks_per_beat;
        design.tempo = c.tempo;
        // Variant 2 is used because these sequences have no loop markers, which variant 1 demands.
        std::string text = text_of(convert_music(forge::write_music_sequence(design), bank.header, bank.body, 2));
        for (std::size_t i = 0; i < 3; ++i) {
            std::string row = "event\t" + std::to_string(c.times[i]) + "\t144\t" + std::to_string(60 + i) + "\t1\n";
            EXPECT_NE(text.find(row), std::string::npos) << c.ticks_per_beat << "/" << c.tempo << ": " << row;
        }
    }
}

TEST(Music, EventCountLimit) {
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(false));
    // The end event counts towards the limit: 99999 events and the end make 100000 and pass, one
    // more fails.
    for (std::size_t events : {99999u, 100000u}) {
        std::vector<MusicEvent> list(events, forge::music_pitch(0, 64, 0));
        // The end must lie after time 0, so without this delay both lengths would fail, and with
        // the same message as a sequence that is too long.
        list.front().delay = 1;
        list.push_back(forge::music_end());
        Bytes sequence = forge::write_music_sequence(sequence_spec(list));
        EXPECT_EQ(setup_error_message([&] { convert_music(sequence, bank.header, bank.body, 2); }),
                  events == 99999 ? "(no SetupError)" : "Incomplete music sequence");
    }
}

// Changes the bytes in place, low byte first: 4097 is 0x1001 and becomes 01 10. The caller must
// make sure that two bytes exist at the offset.
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The parts that a failure case may damage, kept together so that one change function can reach
// the sequence, the bank header, the body and the program offsets.
struct MusicFiles {
    Bytes sequence;
    forge::MusicBankFiles bank;
};

// Each case damages valid files in one respect and expects the message of the check that catches
// it. A change that touches the header's length also has to keep the stored length in step when a
// later check is meant to be reached.
TEST(Music, BankAndHeaderFailures) {
    using Change = std::function<void(MusicFiles&)>;
    // Returns a reference so that cases can assign through it. It points into the first tone of
    // the second program, whose tone records follow 8 bytes of program data. Resizing the header
    // would leave such a reference dangling.
    auto tone = [](MusicFiles& f, std::size_t byte) -> std::uint8_t& {
        return f.bank.header[f.bank.programs[1] + 8 + byte];
    };
    struct Case {
        const char* what;
        int variant;
        Change change;
        const char* message;
    };
    const Case cases[] = {
        {"header below 128 bytes", 1, [](auto& f) { f.bank.header.resize(127), put_u32(f.bank.header, 0, 127); },
         "Unsupported music bank"},
        {"header size", 1, [](auto& f) { f.bank.header.push_back(0); }, "Unsupported music bank"},
        {"body size", 2, [](auto& f) { f.bank.body.resize(f.bank.body.size() + 16); }, "Unsupported music bank"},
        {"header signature", 1, [](auto& f) { f.bank.header[12] = 's'; }, "Unsupported music bank"},
        {"sequence signature", 2, [](auto& f) { f.sequence[15] = 0; }, "Unsupported music bank"},
        {"sequence too short for its signature", 2, [](auto& f) { f.sequence.resize(15); }, "Unsupported music bank"},
        {"value above 127", 1, [](auto& f) { put_u16(f.sequence, 0, 128); }, "Invalid music timing"},
        {"no ticks per beat", 1, [](auto& f) { put_u16(f.sequence, 2, 0); }, "Invalid music timing"},
        {"too many ticks per beat", 2, [](auto& f) { put_u16(f.sequence, 2, 4097); }, "Invalid music timing"},
        {"tempo 0", 1, [](auto& f) { put_u16(f.sequence, 4, 0); }, "Invalid music timing"},
        {"tempo above 1000", 2, [](auto& f) { put_u16(f.sequence, 4, 1001); }, "Invalid music timing"},
        {"velocity value", 2,
         [](auto& f) {
             // Points the velocity map at offset 40 inside the existing header. Two bytes precede
             // its entries, so the next line sets entry 9 to 200, above the limit of 127.
             put_u32(f.bank.header, 20, 40);
             f.bank.header[40 + 2 + 9] = 200;
         },
         "Invalid music velocity map"},
        {"channel modulation in variant 2", 2, [](auto& f) { f.sequence[16 + 16 * 15 + 9] = 1; },
         "Music modulation requires native LFO"},
        {"program count", 1, [](auto& f) { put_u16(f.bank.header, read_u32le(f.bank.header, 16), 128); },
         "Too many music programs"},
        {"absent program in variant 1", 1,
         [](auto& f) { put_u16(f.bank.header, read_u32le(f.bank.header, 16) + 4, 0xFFFF); },
         "Sparse version 1 music program"},
        {"program byte 0", 2, [](auto& f) { f.bank.header[f.bank.programs[1]] = 0xFF; }, "Unsupported music program"},
        {"program byte 1", 1, [](auto& f) { f.bank.header[f.bank.programs[1] + 1] = 128; },
         "Unsupported music program"},
        {"program byte 2", 1, [](auto& f) { f.bank.header[f.bank.programs[1] + 2] = 128; },
         "Unsupported music program"},
        {"tone keys reversed", 1, [&](auto& f) { tone(f, 0) = 100, tone(f, 1) = 99; }, "Unsupported music tone"},
        {"tone key above 127", 1, [&](auto& f) { tone(f, 1) = 128; }, "Unsupported music tone"},
        {"tone byte 2", 2, [&](auto& f) { tone(f, 2) = 128; }, "Unsupported music tone"},
        {"tone byte 10", 1, [&](auto& f) { tone(f, 10) = 1; }, "Unsupported music tone"},
        {"tone byte 11", 1, [&](auto& f) { tone(f, 11) = 128; }, "Unsupported music tone"},
        {"tone byte 12", 2, [&](auto& f) { tone(f, 12) = 128; }, "Unsupported music tone"},
        {"tone byte 14", 1, [&](auto& f) { tone(f, 14) = 126; }, "Unsupported music tone"},
        {"tone byte 15 bit 5", 1, [&](auto& f) { tone(f, 15) = 0x20; }, "Unsupported music tone"},
        {"tone byte 15 bit 6", 2, [&](auto& f) { tone(f, 15) = 0x40; }, "Unsupported music tone"},
        {"sample offset", 1, [&](auto& f) { put_u16(f.bank.header, f.bank.programs[1] + 8 + 4, 0x4000); },
         "Sample offset is invalid"},
        {"unterminated sample", 1, [](auto& f) { f.bank.body[f.bank.body.size() - 15] = 0; },
         "Unterminated sound-bank sample"},
        {"bad block", 2, [](auto& f) { f.bank.body[32] = 0x0D; }, "Invalid authored ADPCM block"},
        {"tones beyond header", 2, [](auto& f) { f.bank.header[f.bank.programs[1]] = 0x7F; },
         "Source data extent is out of bounds"},
        // The sample is decoded before the rest of its tone record is read.
        {"bad sample of a tone cut after its sample offset", 1,
         [](auto& f) {
             // Keeps the 8 program bytes and 6 bytes of the tone, just enough to read the sample
             // offset at tone bytes 4 and 5.
             f.bank.header.resize(f.bank.programs[1] + 8 + 6);
             // The first word must equal the header's real length, or the shortened header would
             // be refused as an unsupported bank before the tone is reached.
             put_u32(f.bank.header, 0, static_cast<std::uint32_t>(f.bank.header.size()));
             // Blocks are 16 bytes long with the flags in the second byte, so this clears the
             // flags of the last block and the sample has no end. If the rest of the tone were
             // read first, the message would be about an extent out of bounds.
             f.bank.body[f.bank.body.size() - 15] = 0;
         },
         "Unterminated sound-bank sample"},
    };
    for (const Case& c : cases) {
        // The files are written anew for each case, because the change functions damage them in
        // place.
        MusicFiles files{forge::write_music_sequence(sequence_spec(example_events())),
                         forge::write_music_bank(example_bank(false))};
        c.change(files);
        EXPECT_EQ(
            setup_error_message([&] { convert_music(files.sequence, files.bank.header, files.bank.body, c.variant); }),
            c.message)
            << c.what;
    }
}

// Builds an event from any status and data bytes, also ones the format forbids, which the named
// forge helpers are not used for here.
MusicEvent raw(std::uint8_t status, std::vector<std::uint8_t> data, std::uint32_t delay = 0) {
    return MusicEvent{status, std::move(data), delay, false};
}

// Puts one bad event into an otherwise valid sequence and expects the message of the check it
// breaks. Where a rule depends on the variant, the case names the variant that refuses it.
TEST(Music, EventFailures) {
    struct Case {
        const char* what;
        int variant;
        std::vector<MusicEvent> events;  // written without running status
        const char* message;
    };
    // The delay of 1 moves whatever follows past time 0. That makes a second loop start too late
    // for variant 1, and it keeps the end from being refused for lying at time 0.
    const MusicEvent start = forge::music_loop_start(0, 1);
    const MusicEvent end = forge::music_end();
    // Some faults arise from how bytes join. In the five byte delay, four bytes of 0x80 in the
    // data each announce another byte, and the event's own delay of 0 is the fifth. The value 0x3C
    // is below 0x80, so at the very start it is data with no status to belong to. The delay
    // 0x0FFFFFFF at 50 frames per tick is over 13 billion frames, while twenty minutes are 57.6
    // million.
    const Case cases[] = {
        {"other meta event", 2, {start, raw(0xFF, {0x01, 0}), end}, "Unsupported music meta event"},
        {"tempo 0", 2, {start, forge::music_tempo(0, 0), end}, "Invalid tempo event"},
        {"tempo above 1000", 1, {start, forge::music_tempo(1001, 0), end}, "Invalid tempo event"},
        {"note key above 127", 2, {start, raw(0x90, {0x91, 1}), end}, "Invalid music event"},
        {"note velocity above 127", 2, {start, raw(0x80, {60, 0x80}), end}, "Invalid music event"},
        {"controller value above 127", 2, {start, raw(0xB3, {7, 200}), end}, "Invalid music event"},
        {"loop marker value", 2, {start, forge::music_controller(0, 99, 21, 0), end}, "Unsupported music loop"},
        {"variant 1 loop start after time 0", 1, {start, forge::music_loop_start(0, 0), end}, "Unsupported music loop"},
        {"controller 5", 2, {start, forge::music_controller(0, 5, 0, 0), end}, "Unsupported music controller"},
        {"controller 1 in variant 1",
         1,
         {start, forge::music_controller(0, 1, 0, 0), end},
         "Unsupported music controller"},
        {"controller 2 in variant 1",
         1,
         {start, forge::music_controller(0, 2, 0, 0), end},
         "Unsupported music controller"},
        {"controller 3 in variant 2",
         2,
         {start, forge::music_controller(0, 3, 0, 0), end},
         "Unsupported music controller"},
        {"modulation with a value",
         2,
         {start, forge::music_controller(0, 1, 5, 0), end},
         "Music modulation requires LFO"},
        {"program above 127", 2, {start, raw(0xC0, {0x80}), end}, "Invalid program or pitch"},
        {"pitch above 127", 2, {start, raw(0xEF, {0xFF}), end}, "Invalid program or pitch"},
        {"status A0", 2, {start, raw(0xA0, {1, 1}), end}, "Unsupported music event"},
        {"status D0", 2, {start, raw(0xD0, {1}), end}, "Unsupported music event"},
        {"status F0", 2, {start, raw(0xF0, {1}), end}, "Unsupported music event"},
        {"data before any status", 2, {raw(0x3C, {1}), end}, "Unsupported music event"},
        {"delay of five bytes", 2, {raw(0x90, {60, 1, 0x80, 0x80, 0x80, 0x80}), end}, "Invalid music event delta"},
        {"twenty minutes and more",
         2,
         {start, forge::music_note_on(0, 60, 1, 0x0FFFFFFF), end},
         "Music duration exceeds limit"},
        {"end at time 0", 2, {forge::music_note_on(0, 60, 1, 0), end}, "Incomplete music sequence"},
        {"variant 1 without a loop end", 1, {forge::music_loop_start(0, 1), end}, "Incomplete music sequence"},
        {"variant 1 without a loop start",
         1,
         {forge::music_note_on(0, 1, 1, 1), forge::music_loop_end(0, 1), end},
         "Incomplete music sequence"},
        {"no end", 2, {start, forge::music_note_on(0, 60, 1, 1)}, "Source data extent is out of bounds"},
    };
    // The bank has no absent program, so it suits both variants and cannot cause a failure of its
    // own.
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(false));
    for (const Case& c : cases) {
        forge::MusicSequenceDesign design = sequence_spec(c.events);
        // Each event writes its own status byte, so a bad byte is read under the status its case
        // gives and not under one carried over from the event before.
        design.running_status = false;
        Bytes sequence = forge::write_music_sequence(design);
        EXPECT_EQ(setup_error_message([&] { convert_music(sequence, bank.header, bank.body, c.variant); }), c.message)
            << c.what;
    }
}

TEST(Music, LoopMarkersOfVariant1) {
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(false));
    // A loop start at time 0 after other events at time 0, and a loop end anywhere, are accepted.
    std::vector<MusicEvent> events = {forge::music_note_on(0, 60, 1, 0), forge::music_loop_start(0, 10),
                                      forge::music_loop_end(0, 0), forge::music_note_on(0, 61, 1, 10),
                                      forge::music_end()};
    Bytes sequence = forge::write_music_sequence(sequence_spec(events));
    std::string text = text_of(convert_music(sequence, bank.header, bank.body, 1));
    // The loop row gives the time of the end event, 1000, and not that of the loop end marker,
    // which lies at 10 ticks * 50 = 500.
    EXPECT_NE(text.find("loop\t1000\t42\n"), std::string::npos);
    EXPECT_NE(text.find("event\t500\t176\t99\t30\n"), std::string::npos);
    // Variant 2 also accepts a loop start later on.
    events = {forge::music_note_on(0, 60, 1, 10), forge::music_loop_start(0, 10), forge::music_end()};
    sequence = forge::write_music_sequence(sequence_spec(events));
    // The start marker at time 500 is written like any other event, and no loop end is needed in
    // variant 2.
    EXPECT_NE(text_of(convert_music(sequence, bank.header, bank.body, 2)).find("event\t500\t176\t99\t20\n"),
              std::string::npos);
}

// Damages the sequence under both variants and then the bank header under variant 2, with the
// other inputs left valid. The body is passed on unchanged in both parts.
TEST(Music, MutatedSourcesFailOnlyWithSetupErrors) {
    forge::MusicBankFiles bank = forge::write_music_bank(example_bank(true));
    const Bytes sequence = forge::write_music_sequence(sequence_spec(example_events()));
    for (int variant : {1, 2}) {
        // The ranges take in the 16 header bytes and the events from 272 on, leaving out the
        // channel records between them.
        testing::expect_only_setup_errors(
            sequence, [&](ByteView mutated) { convert_music(mutated, bank.header, bank.body, variant); }, 60 + variant,
            400, {{0, 16}, {272, sequence.size()}});
    }
    // Here the ranges are the first 24 header bytes, which hold the sizes and offsets, and
    // everything from the first program record to the end.
    testing::expect_only_setup_errors(bank.header,
                                      [&](ByteView mutated) { convert_music(sequence, mutated, bank.body, 2); }, 63,
                                      400, {{0, 24}, {bank.programs[0], bank.header.size()}});
}

}  // namespace
}  // namespace tessavon::setup
