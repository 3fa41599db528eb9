// Tests of sound bank conversion: the exact bank table, sample sharing and naming, and every failure.
#include "convert/sound_bank.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "convert/adpcm.h"
#include "convert/bank_samples.h"
#include "convert/source_mutations.h"
#include "ffmpeg_audio.h"
#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"
#include "forge/sound_bank_writer.h"

namespace tessavon::setup {
namespace {

using forge::EffectEvent;
using forge::EffectEventKind;
using testing::setup_error_message;

// Takes four fields whatever the kind; a shorter brace list leaves the rest zero, so {60, 100, 0}
// gives a fourth field of 0. The expected table rows list only the fields that the kind uses, then
// the delay.
EffectEvent event(EffectEventKind kind, std::array<std::int32_t, 4> fields, std::uint32_t delay) {
    return EffectEvent{kind, fields, delay};
}

// 56 samples fill two 28-sample blocks. The loop start of 30 lies inside the second block, and the
// bank table is expected to report 28, the first sample of that block.
Bytes looping_sample() {
    forge::AdpcmEncodeOptions options;
    options.loops = true;
    options.loop_start_sample = 30;
    return forge::encode_adpcm(forge::synthetic_pcm(56, 1), options);
}

// Two programs around an absent one, two keys sharing a sample, both tables, and sequences
// with every event kind, jumps backward and to the end, and delays of 1 to 4 bytes.
forge::SoundBankDesign example_bank() {
    forge::SoundBankDesign design;
    design.master = 90;
    std::array<std::uint8_t, 128> velocity;
    // A descending map differs from the identity map that conversion writes when the bank has
    // none, so the two can't be confused. Its values stay within 127, because 128 is rejected as
    // an invalid velocity map.
    for (int i = 0; i < 128; ++i) velocity[i] = static_cast<std::uint8_t>(127 - i);
    design.velocity = velocity;
    std::vector<std::array<std::uint8_t, 60>> lfo(2);
    for (int j = 0; j < 2; ++j) {
        // The second table wraps on purpose: at j = 1 and i = 52 the sum is 256, which is stored
        // as 0.
        for (int i = 0; i < 60; ++i) lfo[j][i] = static_cast<std::uint8_t>(j * 100 + i * 3);
    }
    design.lfo = lfo;
    design.samples = {looping_sample(), forge::encode_adpcm(forge::synthetic_pcm(28, 2))};

    forge::EffectProgram first;
    // The tones take consecutive keys from low_key, so the two tones below answer to keys 60 and
    // 61. The notes in group 0 and the key range failures rely on this.
    first.byte1 = 1, first.byte2 = 2, first.byte4 = 4, first.low_key = 60;
    forge::EffectTone shared;
    shared.sample = 0;
    shared.byte2 = 64;
    first.tones = {shared, shared};
    // Only this byte tells the two tones apart, which shows that a shared sample still gives one
    // row per key.
    first.tones[1].byte3 = 12;
    forge::EffectProgram third;
    third.byte1 = 10, third.byte2 = 20, third.byte4 = 40, third.low_key = 10;
    forge::EffectTone tone;
    tone.sample = 1;
    // The extremes pin down signedness: byte3 must come back as -5, while word8 and the last of
    // bytes10 must come back as 65535 and 255.
    tone.byte3 = -5;
    tone.word6 = 300;
    tone.word8 = 65535;
    tone.bytes10 = {1, 2, 3, 4, 5, 255};
    third.tones = {tone};
    // The empty slot keeps its number, so the third program is written as program 2 and a note for
    // program 1 is invalid.
    design.programs = {first, std::nullopt, third};

    // A note's fields are key, velocity and program, and a jump's first field is the index of its
    // target event, here 0 for the start. The delay of 200 needs two bytes because one byte holds
    // values only up to 127.
    forge::EffectSequence back = {event(EffectEventKind::note, {60, 100, 0}, 0),
                                  event(EffectEventKind::vibrato_depth, {1, 2, 3}, 200),
                                  event(EffectEventKind::jump, {0, 5}, 0)};
    // With four events, the jump target 4 is the position just past the last one, which is valid.
    // The delay of 20000 takes three bytes, being at least 16384 and below 2097152.
    forge::EffectSequence forward = {
        event(EffectEventKind::volume_ramp, {1, 2, 3, 4}, 20000), event(EffectEventKind::pitch_slide, {1, -3, 2, 3}, 0),
        event(EffectEventKind::vibrato_rate, {4, 5, 6}, 1), event(EffectEventKind::jump, {4, 7}, 0)};
    // 2097152 is 2^21, the smallest delay that needs four groups of seven bits. Key 10 is the only
    // key of program 2, so another key here would make the bank invalid.
    forge::EffectSequence long_delay = {event(EffectEventKind::note, {10, 127, 2}, 2097152)};
    // Absent sequences and groups also keep their numbers, so the expected rows name sequences 0
    // 0, 0 2 and 2 0.
    design.groups = {forge::EffectGroup{back, std::nullopt, forward}, std::nullopt, forge::EffectGroup{long_delay}};
    return design;
}

// Both ends are included, and the sign of step picks the comparison that ends the loop. A step of
// zero must not be passed, since the row would be empty or never end.
std::string numbers_row(const char* name, int first, int last, int step) {
    std::string row = name;
    for (int v = first; step > 0 ? v <= last : v >= last; v += step) row += "\t" + std::to_string(v);
    return row + "\n";
}

std::string text_of(const NamedOutputs& outputs, const std::string& name) {
    const Bytes& bytes = outputs.at(name);
    return std::string(bytes.begin(), bytes.end());
}

// Compares the whole table as text, so row order, column order and number formatting are all fixed
// by this test.
TEST(SoundBank, WritesTheBankTableExactly) {
    forge::SoundBankFiles files = forge::write_sound_bank(example_bank());
    NamedOutputs outputs = convert_sound_bank(files.header, files.body);
    std::string expected = "TESSAVON_SOUND_BANK\t1\nmaster\t90\n";
    expected += numbers_row("velocity", 127, 0, -1);
    for (int j = 0; j < 2; ++j) {
        expected += "lfo\t" + std::to_string(j);
        // The remainder repeats the byte wrap made when the design was filled, so the value at j =
        // 1 and i = 52 is expected as 0.
        for (int i = 0; i < 60; ++i) expected += "\t" + std::to_string((j * 100 + i * 3) % 256);
        expected += "\n";
    }
    // A sample row comes just before the first tone that uses it and isn't repeated for key 61.
    // Tone rows hold program, key, sample index, byte2, byte3, word6, word8 and the six values of
    // bytes10.
    expected +=
        "program\t0\t1\t2\t4\n"
        "sample\t0\tsamples/000.wav\t28\t1\n"
        "tone\t0\t60\t0\t64\t0\t0\t0\t0\t0\t0\t0\t0\t0\n"
        "tone\t0\t61\t0\t64\t12\t0\t0\t0\t0\t0\t0\t0\t0\n"
        "program\t2\t10\t20\t40\n"
        "sample\t1\tsamples/001.wav\t0\t0\n"
        "tone\t2\t10\t1\t0\t-5\t300\t65535\t1\t2\t3\t4\t5\t255\n"
        "sequence\t0\t0\n"
        "note\t60\t100\t0\t0\n"
        "vibrato_depth\t1\t2\t3\t200\n"
        "jump\t0\t5\t0\n"
        "end\n"
        "sequence\t0\t2\n"
        "volume_ramp\t1\t2\t3\t4\t20000\n"
        "pitch_slide\t1\t-3\t2\t3\t0\n"
        "vibrato_rate\t4\t5\t6\t1\n"
        "jump\t4\t7\t0\n"
        "end\n"
        "sequence\t2\t0\n"
        "note\t10\t127\t2\t2097152\n"
        "end\n";
    EXPECT_EQ(text_of(outputs, "bank.tsv"), expected);
    ASSERT_EQ(outputs.size(), 3u);

    // Each sample is its own decoding, as a mono 48000 Hz WAV that FFmpeg reads.
    for (std::uint32_t index = 0; index < 2; ++index) {
        // The same index serves both the body layout and the output name only because this bank
        // first uses its samples in design order. Where first use runs in another order, the two
        // numberings differ.
        DecodedSample sample = decode_sample(files.body, files.layout.samples[index], true);
        const Bytes& wav = outputs.at(sample_name(index));
        // The PCM data starts after a 44-byte WAV header, so the comparison skips that many bytes.
        EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), sample.pcm);
        testing::WavReadBack back = testing::read_wav_with_ffmpeg(wav);
        ASSERT_TRUE(back.opened);
        EXPECT_EQ(back.sample_rate, 48000);
        EXPECT_EQ(back.channels, 1);
        // Each mono sample is 16 bits wide, so the count is half the number of PCM bytes.
        EXPECT_EQ(back.samples.size(), sample.pcm.size() / 2);
    }
}

TEST(SoundBank, IgnoresBitZeroOfGroupOffsets) {
    forge::SoundBankDesign design = example_bank();
    forge::SoundBankFiles even = forge::write_sound_bank(design);
    design.odd_group_offsets = true;
    forge::SoundBankFiles odd = forge::write_sound_bank(design);
    // Without this check the test could pass on two identical headers and prove nothing about odd
    // offsets.
    ASSERT_NE(odd.header, even.header);
    EXPECT_EQ(convert_sound_bank(odd.header, odd.body), convert_sound_bank(even.header, even.body));
}

TEST(SoundBank, WithoutTablesWritesTheIdentityVelocityAndNoLfo) {
    forge::SoundBankDesign design = example_bank();
    design.velocity.reset();
    design.lfo.reset();
    forge::SoundBankFiles files = forge::write_sound_bank(design);
    std::string text = text_of(convert_sound_bank(files.header, files.body), "bank.tsv");
    // The text before the first program row must match in full, so an LFO row there would fail the
    // test. If no program row existed, the whole text would be compared and would fail as well.
    EXPECT_EQ(text.substr(0, text.find("program")),
              "TESSAVON_SOUND_BANK\t1\nmaster\t90\n" + numbers_row("velocity", 0, 127, 1));
}

// Three is a minimum width: shorter numbers are padded with zeros and longer ones are kept whole,
// up to the largest 32-bit index.
TEST(SoundBank, SampleNamesHaveAtLeastThreeDigits) {
    EXPECT_EQ(sample_name(0), "samples/000.wav");
    EXPECT_EQ(sample_name(7), "samples/007.wav");
    EXPECT_EQ(sample_name(999), "samples/999.wav");
    EXPECT_EQ(sample_name(1000), "samples/1000.wav");
    EXPECT_EQ(sample_name(1234), "samples/1234.wav");
    EXPECT_EQ(sample_name(4294967295u), "samples/4294967295.wav");
}

// 1001 distinct samples over eight programs of up to 128 keys; the last names need four digits.
TEST(SoundBank, CountsDistinctSamplesInOrderOfFirstUse) {
    forge::SoundBankDesign design;
    for (std::uint32_t s = 0; s < 1001; ++s) design.samples.push_back(forge::encode_adpcm(forge::synthetic_pcm(28, s)));
    for (std::uint32_t p = 0; p < 8; ++p) {
        forge::EffectProgram program;
        program.low_key = 0;
        // The second condition stops the last program early: seven programs cover 896 samples, so
        // the eighth gets 105 keys.
        for (std::uint32_t k = 0; k < 128 && p * 128 + k < 1001; ++k) {
            forge::EffectTone tone;
            // Key 0 of program 0 uses sample 1000 and key 104 of program 7 uses sample 0. Output
            // numbers are therefore the reverse of body positions, which exposes a conversion that
            // numbers by position.
            tone.sample = 1000 - (p * 128 + k);  // first use runs backwards through the body
            program.tones.push_back(tone);
        }
        design.programs.push_back(program);
    }
    forge::EffectTone repeat;  // a ninth program reusing the first sample met
    repeat.sample = 1000;
    // low_key keeps its default here, and the row looked up below expects it to be 60.
    forge::EffectProgram again;
    again.tones = {repeat};
    design.programs.push_back(again);
    forge::SoundBankFiles files = forge::write_sound_bank(design);
    NamedOutputs outputs = convert_sound_bank(files.header, files.body);
    // 1001 samples and the bank table; the ninth program must add no output.
    EXPECT_EQ(outputs.size(), 1002u);
    EXPECT_TRUE(outputs.contains("samples/999.wav"));
    EXPECT_TRUE(outputs.contains("samples/1000.wav"));
    std::string text = text_of(outputs, "bank.tsv");
    EXPECT_NE(text.find("sample\t1000\tsamples/1000.wav\t0\t0\n"), std::string::npos);
    EXPECT_NE(text.find("tone\t8\t60\t0\t"), std::string::npos);  // the reused sample keeps index 0
    // Sample 0 of the body is met last, so its audio must be in the file numbered 1000.
    DecodedSample last = decode_sample(files.body, files.layout.samples[0], true);
    EXPECT_EQ(Bytes(outputs.at("samples/1000.wav").begin() + 44, outputs.at("samples/1000.wav").end()), last.pcm);
}

TEST(SoundBank, NineThousandNineHundredNinetyNineEventsBeforeTheEndAreAccepted) {
    forge::SoundBankDesign design = example_bank();
    // The writer adds the end marker after these, so the sequence holds 10000 entries in all, the
    // most that is accepted.
    forge::EffectSequence many(9999, event(EffectEventKind::vibrato_rate, {1, 1, 1}, 0));
    design.groups = {forge::EffectGroup{many}};
    forge::SoundBankFiles files = forge::write_sound_bank(design);
    EXPECT_EQ(setup_error_message([&] { convert_sound_bank(files.header, files.body); }), "(no SetupError)");
    // One more event puts the end marker past the limit, so the sequence is reported as
    // unterminated although the marker is present.
    design.groups[0]->at(0)->push_back(event(EffectEventKind::vibrato_rate, {1, 1, 1}, 0));
    files = forge::write_sound_bank(design);
    EXPECT_EQ(setup_error_message([&] { convert_sound_bank(files.header, files.body); }),
              "Unterminated keyed sequence");
}

// Overwrites in place, low byte first, without growing the buffer; both bytes at the offset must
// already exist.
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each case makes a valid bank invalid and expects the exact message, so the cases also depend on
// which check conversion reaches first.
TEST(SoundBank, FailureMessages) {
    using Change = std::function<void(forge::SoundBankFiles&)>;
    // Sequence 0 of group 0: note at +0 (5 bytes), vibrato depth at +5 (7 bytes), jump at +12.
    auto sequence = [](forge::SoundBankFiles& f) { return f.layout.sequences[0][0]; };
    // The index is the program number, absent ones counted. In the record, bytes 6 and 7 are the
    // lowest and highest key, and tones start at byte 8 with their sample offset at byte 4 of the
    // tone.
    auto program = [](forge::SoundBankFiles& f, int u) { return f.layout.programs[u]; };
    struct Case {
        const char* what;
        Change change;
        const char* message;
    };
    // Some changes must avoid tripping another check: the key above 127 is set at both ends so
    // that the range isn't reversed. Clearing the byte 15 from the body's end removes the flags of
    // the last 16-byte block, so its sample never ends. The bad block gets 0x0D, which is filter 0
    // with shift 13, one above the highest valid shift.
    const Case cases[] = {
        {"header below 128 bytes", [](auto& f) { f.header.resize(127); }, "Unsupported keyed sound bank"},
        {"signature", [](auto& f) { f.header[15] = 'x'; }, "Unsupported keyed sound bank"},
        {"signature with NUL", [](auto& f) { f.header[15] = 0; }, "Unsupported keyed sound bank"},
        {"header size below 128", [](auto& f) { put_u32(f.header, 0, 127); }, "Unsupported keyed sound bank"},
        {"header size beyond member",
         [](auto& f) { put_u32(f.header, 0, static_cast<std::uint32_t>(f.header.size() + 1)); },
         "Unsupported keyed sound bank"},
        {"body size", [](auto& f) { f.body.resize(f.body.size() + 16); }, "Unsupported keyed sound bank"},
        {"fixed word", [](auto& f) { put_u32(f.header, 16, 0); }, "Unsupported keyed sound bank"},
        {"master beyond header", [](auto& f) { put_u32(f.header, 32, 0x100000); },
         "Source data extent is out of bounds"},
        {"velocity value", [](auto& f) { f.header[f.layout.velocity + 2 + 5] = 128; }, "Invalid velocity map"},
        {"LFO count", [](auto& f) { put_u16(f.header, f.layout.lfo, 256); }, "Invalid LFO count"},
        {"program count", [](auto& f) { put_u16(f.header, f.layout.program_table, 128); }, "Too many effect programs"},
        {"program marker", [&](auto& f) { f.header[program(f, 2)] = 0xFE; }, "Expected keyed effect program"},
        {"reversed key range", [&](auto& f) { f.header[program(f, 0) + 7] = 59; }, "Invalid effect key range"},
        {"key above 127", [&](auto& f) { f.header[program(f, 2) + 6] = 128, f.header[program(f, 2) + 7] = 128; },
         "Invalid effect key range"},
        {"sample offset", [&](auto& f) { put_u16(f.header, program(f, 2) + 8 + 4, 0x8000); },
         "Sample offset is invalid"},
        {"unterminated sample", [](auto& f) { f.body[f.body.size() - 15] = 0; }, "Unterminated sound-bank sample"},
        {"bad block", [](auto& f) { f.body[16] = 0x0D; }, "Invalid authored ADPCM block"},
        // Program 2 moved to the header's end with its tone record cut after the sample offset: the
        // sample is decoded before the rest of the record is read.
        {"bad sample of a tone cut after its sample offset",
         [&](auto& f) {
             // Keeps the 8 bytes before the tones and the first 6 of the tone, just enough to
             // include its two-byte sample offset.
             Bytes moved(f.header.begin() + program(f, 2), f.header.begin() + program(f, 2) + 8 + 6);
             // The table holds a two-byte count and then one offset per program, measured from the
             // table's start. This must run before the insertion below, while the header's size is
             // still the position where the copy will land.
             put_u16(f.header, f.layout.program_table + 2 + 2 * 2,
                     static_cast<std::uint16_t>(f.header.size() - f.layout.program_table));
             f.header.insert(f.header.end(), moved.begin(), moved.end());
             f.body[f.body.size() - 15] = 0;
         },
         "Unterminated sound-bank sample"},
        {"group count", [](auto& f) { put_u16(f.header, f.layout.group_table, 128); }, "Too many effect groups"},
        {"sequence count",
         [](auto& f) {
             // The group table has the same shape, so the word at +2 leads to group 0, whose first
             // word is its sequence count.
             std::uint32_t g = f.layout.group_table;
             put_u16(f.header, g + read_u16le(f.header, g + 2), 4096);
         },
         "Too many sound sequences"},
        {"note for an absent program", [&](auto& f) { f.header[sequence(f) + 3] = 1; }, "Invalid keyed sound event"},
        {"note for a program beyond the table", [&](auto& f) { f.header[sequence(f) + 3] = 200; },
         "Invalid keyed sound event"},
        {"note below the key range", [&](auto& f) { f.header[sequence(f) + 1] = 59; }, "Invalid keyed sound event"},
        {"note above the key range", [&](auto& f) { f.header[sequence(f) + 1] = 62; }, "Invalid keyed sound event"},
        {"note velocity", [&](auto& f) { f.header[sequence(f) + 2] = 128; }, "Invalid keyed sound event"},
        {"unknown first byte", [&](auto& f) { f.header[sequence(f)] = 0xC0; }, "Unsupported keyed sound event"},
        {"unknown controller", [&](auto& f) { f.header[sequence(f) + 6] = 0x05; }, "Unsupported keyed sound event"},
        {"end with a wrong byte", [&](auto& f) { f.header[sequence(f) + 18] = 1; }, "Unsupported keyed sound event"},
        {"delay of five bytes",
         [&](auto& f) {
             // The delay starts at +4, after the note's four bytes. A set top bit means another
             // byte follows, so four bytes of 0x80 call for a fifth.
             for (int i = 0; i < 4; ++i) f.header[sequence(f) + 4 + i] = 0x80;
         },
         "Invalid effect delay"},
        {"jump into an event", [&](auto& f) { f.header[sequence(f) + 14] = 1; }, "Invalid effect jump"},
        {"jump beyond the end", [&](auto& f) { f.header[sequence(f) + 14] = 19; }, "Invalid effect jump"},
        {"sequence beyond header", [](auto& f) { f.header.resize(f.header.size() - 2), put_u32(f.header, 0, 128); },
         "Source data extent is out of bounds"},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so that one change can't affect the next.
        forge::SoundBankFiles files = forge::write_sound_bank(example_bank());
        c.change(files);
        EXPECT_EQ(setup_error_message([&] { convert_sound_bank(files.header, files.body); }), c.message) << c.what;
    }
}

// Header and body are mutated separately, each against an intact partner, so a change in one can't
// hide behind a failure caused by the other.
TEST(SoundBank, MutatedBanksFailOnlyWithSetupErrors) {
    forge::SoundBankFiles files = forge::write_sound_bank(example_bank());
    const Bytes header = files.header;
    const Bytes body = files.body;
    // These ranges cover the fixed fields at the start of the header, and the stretch from the
    // program table to 64 bytes past the start of the group table.
    std::vector<testing::HotRange> hot = {{0, 40}, {files.layout.program_table, files.layout.group_table + 64}};
    testing::expect_only_setup_errors(
        header, [&](ByteView mutated) { convert_sound_bank(mutated, body); }, 51, 600, hot);
    testing::expect_only_setup_errors(body,
                                      [&](ByteView mutated) {
                                          Bytes sized = header;
                                          // The word at offset 4 is the body size. It must follow
                                          // the mutated length, or each body of a different length
                                          // would be rejected for its size before its samples were
                                          // decoded.
                                          put_u32(sized, 4, static_cast<std::uint32_t>(mutated.size()));
                                          convert_sound_bank(sized, mutated);
                                      },
                                      52, 200, {{0, body.size()}});
}

}  // namespace
}  // namespace tessavon::setup
