// Tests of voice bank conversion: both versions, streamed parts, facial chunks, naming and failures.
#include "convert/voice_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/adpcm.h"
#include "convert/source_mutations.h"
#include "ffmpeg_audio.h"
#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"
#include "forge/voice_bank_writer.h"
#include "plain_adpcm.h"

namespace tessavon::setup {
namespace {

using testing::pcm_samples;
using testing::setup_error_message;

// Checks voice bank conversion from end to end: each test builds lines from ADPCM, has the forge
// writer lay them out as a bank plus a streamed file, converts them and inspects the resulting map
// from WAV name to bytes. The writer also reports where entries and facial tracks lie, and the
// failure tests use those offsets to damage a bank that was valid before. The expected sound comes
// from decoding the same ADPCM again, in one test with a separate plain decoder. All input is
// seeded, so a failing run can be repeated.
Bytes encoded_line(std::size_t samples, std::uint32_t seed, bool end_flag = true) {
    forge::AdpcmEncodeOptions options;
    options.end_flag = end_flag;
    return forge::encode_adpcm(forge::synthetic_pcm(samples, seed), options);
}

// What the line's ADPCM decodes to, block by block up to its first end flag.
Bytes expected_pcm(const Bytes& adpcm) {
    Bytes pcm;
    AdpcmState state;
    // The state runs on from block to block because ADPCM predicts a sample from earlier ones; a
    // fresh state per block would give other samples. Steps of 16 bytes need input made of whole
    // blocks.
    for (std::size_t at = 0; at < adpcm.size(); at += 16) {
        decode_adpcm_block(adpcm, at, state, pcm);
        // The flag is tested after decoding, so the flagged block itself still counts as sound.
        if (adpcm[at + 1] & 1) break;
    }
    return pcm;
}

// The second pose holds the largest first and second values that the converter accepts, 7 and 255;
// the failure table below shows 8 and 256 refused. Both weights are exact in binary, so their bits
// can be compared.
forge::FacialTrack two_poses() {
    forge::FacialTrack track;
    track.length = 77;
    track.poses = {{3, 10, 5, 0.25f}, {7, 255, 1, -1.5f}};
    return track;
}

// The split between bank and stream is not set here. Tests set in_bank afterwards to the number of
// ADPCM bytes kept in the bank, and 0 sends the whole line to the streamed file.
forge::VoiceLine voice_line(std::uint32_t id, Bytes adpcm, std::optional<forge::FacialTrack> facial = std::nullopt) {
    forge::VoiceLine made;
    made.id = id;
    made.adpcm = std::move(adpcm);
    made.facial = std::move(facial);
    return made;
}

// Stores the low byte first, the order read_u32le reads, over bytes that already exist. The vector
// is not grown, so at + 4 must not pass its end.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(VoiceBank, Version1LinesPlayAt13230HzWithoutFacialChunks) {
    std::vector<forge::VoiceLine> lines = {voice_line(5, encoded_line(1000, 1)), voice_line(6, encoded_line(300, 2))};
    forge::VoiceBankFiles files = forge::write_voice_bank(lines, 1);
    NamedOutputs outputs = convert_voice_bank(files.bank, ByteView());
    ASSERT_EQ(outputs.size(), 2u);
    for (const forge::VoiceLine& line : lines) {
        const Bytes& wav = outputs.at(std::to_string(line.id) + ".wav");
        Bytes pcm = expected_pcm(line.adpcm);
        // In these WAV files the sample rate is at offset 24, the data size at 40, and the sound
        // begins at 44.
        EXPECT_EQ(read_u32le(wav, 24), 13230u);
        EXPECT_EQ(read_u32le(wav, 40), pcm.size());
        EXPECT_EQ(wav.size(), 44 + pcm.size());  // nothing after the data
        EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), pcm);
    }
}

TEST(VoiceBank, FacialTrackOfTwoPosesAddsA52ByteChunk) {
    for (int version : {1, 2}) {
        forge::VoiceLine line = voice_line(12, encoded_line(500, 3), two_poses());
        // This rate must show up in version 2; a version 1 line comes out at 13230 Hz whatever was
        // asked for here.
        line.rate = 24000;
        forge::VoiceBankFiles files = forge::write_voice_bank({line}, version);
        const Bytes wav = convert_voice_bank(files.bank, ByteView()).at("12.wav");
        std::uint32_t pcm_size = read_u32le(wav, 40);
        ASSERT_EQ(wav.size(), 44u + pcm_size + 52u);
        // The RIFF size covers the facial chunk after the sound too: the whole file less its first
        // 8 bytes.
        EXPECT_EQ(read_u32le(wav, 4), wav.size() - 8);
        EXPECT_EQ(read_u32le(wav, 24), version == 1 ? 13230u : 24000u);
        ByteView chunk = subview(wav, 44 + pcm_size, 52);
        float weight0 = 0.25f;
        float weight1 = -1.5f;
        std::uint32_t bits0;
        std::uint32_t bits1;
        // The weights are compared as raw bits, so a rounding or conversion on the way would be
        // noticed.
        std::memcpy(&bits0, &weight0, 4);
        std::memcpy(&bits1, &weight1, 4);
        EXPECT_EQ(as_text(subview(chunk, 0, 4)), "lfac");
        // The chunk size 44 is 12 bytes of fixed words plus 16 for each of two poses. Then come 1,
        // the pose count 2 and the length 77. A pose {a, b, c, weight} becomes b * 8, b * 8 + a, c
        // and the weight bits: {3, 10, 5} gives 80, 83, 5 and {7, 255, 1} gives 2040, 2047, 1.
        const std::uint32_t expected[] = {44, 1, 2, 77, 80, 83, 5, bits0, 2040, 2047, 1, bits1};
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(read_u32le(chunk, 4 + 4 * i), expected[i]) << "word " << i;
        }
    }
}

TEST(VoiceBank, Version2TakesItsRemainderFromTheStreamedFileAtItsSector) {
    Bytes whole = encoded_line(3000, 4);
    Bytes streamed_only = encoded_line(2000, 5);
    Bytes in_bank = encoded_line(800, 6);
    std::vector<forge::VoiceLine> lines(4);
    lines[0] = voice_line(100, whole);
    // 3000 samples at 28 a block need 108 blocks, or 1728 bytes. The bank keeps 40 blocks and the
    // stream the other 68, so the decoder state must carry over the split.
    lines[0].in_bank = 640;  // split between bank and stream
    lines[1] = voice_line(101, streamed_only);
    lines[1].in_bank = 0;
    lines[2] = voice_line(102, in_bank);
    lines[2].rate = 11025;
    lines[3] = voice_line(103, Bytes{});
    // An empty line gets an entry but no output, which is why four lines give three WAV files.
    lines[3].empty = true;
    forge::VoiceBankFiles files = forge::write_voice_bank(lines, 2);
    // With both streamed parts at sector 0, a converter that ignored the sector word could still
    // pass.
    ASSERT_GT(read_u32le(files.bank, files.entries[1] + 20), 0u);  // the second streamed part is not at sector 0
    NamedOutputs outputs = convert_voice_bank(files.bank, files.stream);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(Bytes(outputs.at("100.wav").begin() + 44, outputs.at("100.wav").end()), expected_pcm(whole));
    EXPECT_EQ(Bytes(outputs.at("101.wav").begin() + 44, outputs.at("101.wav").end()), expected_pcm(streamed_only));
    EXPECT_EQ(read_u32le(outputs.at("102.wav"), 24), 11025u);

    // A line kept whole in the bank needs no streamed file.
    forge::VoiceBankFiles bank_only = forge::write_voice_bank({lines[2]}, 2);
    // An empty stream from the writer confirms that the line really is complete in the bank before
    // it is converted without one.
    EXPECT_TRUE(bank_only.stream.empty());
    EXPECT_EQ(convert_voice_bank(bank_only.bank, ByteView()).at("102.wav"), outputs.at("102.wav"));
}

// Many lines are decoded side by side; each must still be its own decoding.
TEST(VoiceBank, ManyLinesOfMixedLengthsAndPartsEachDecodeAlone) {
    std::vector<forge::VoiceLine> lines;
    for (std::uint32_t i = 0; i < 23; ++i) {
        // The lengths jump about instead of growing: i = 0, 1, 2, 3 give 1, 38, 75 and 22 blocks.
        // Neighbouring lines therefore finish at different times, and a mixed-up state or output
        // would show.
        forge::VoiceLine line = voice_line(i, encoded_line(28 * (1 + (i * 37) % 90), i + 20), two_poses());
        // Dividing by 32 and multiplying by 16 keeps half the blocks, rounded down to whole ones:
        // 38 blocks are 608 bytes, of which 304 stay in the bank.
        if (i % 3 == 1) line.in_bank = static_cast<std::uint32_t>(line.adpcm.size() / 32 * 16);
        // This comes second on purpose: i = 7 matches both conditions and ends up wholly streamed.
        if (i % 5 == 2) line.in_bank = 0;
        lines.push_back(line);
    }
    forge::VoiceBankFiles files = forge::write_voice_bank(lines, 2);
    NamedOutputs outputs = convert_voice_bank(files.bank, files.stream);
    ASSERT_EQ(outputs.size(), lines.size());
    for (const forge::VoiceLine& line : lines) {
        const Bytes& wav = outputs.at(std::to_string(line.id) + ".wav");
        Bytes pcm = expected_pcm(line.adpcm);
        ASSERT_EQ(wav.size(), 44 + pcm.size() + 52) << line.id;
        EXPECT_EQ(Bytes(wav.begin() + 44, wav.begin() + 44 + pcm.size()), pcm) << line.id;
    }
}

// Lines of random blocks (every filter and shift, clamping often), some split with the streamed
// file, decoded side by side: each is exactly what the plain decoder gives up to its end flag.
TEST(VoiceBank, LinesDecodeExactlyLikeThePlainDecoder) {
    std::mt19937 random(9);
    std::vector<forge::VoiceLine> lines;
    std::vector<std::vector<std::int16_t>> expected;
    for (std::uint32_t i = 0; i < 21; ++i) {
        std::size_t count = 1 + (i * 5) % 13;
        Bytes adpcm = testing::random_adpcm_blocks(random, count);
        // Every third line ends early, the blocks after its end flag being left undecoded.
        std::size_t end = i % 3 == 0 ? count / 2 : count;
        // When end equals count there is no block to flag, and writing would run past the buffer.
        // A one-block line with i % 3 == 0 has end 0, so its first block is flagged.
        if (end < count) adpcm[end * 16 + 1] = 1;
        testing::PlainHistory history;
        std::vector<std::int16_t> samples;
        // The flagged block is decoded too, hence <=. Without a flag, end equals count and the
        // minimum stops at the last block. For i = 3 there are 3 blocks, end is 1, and blocks 0
        // and 1 are expected.
        for (std::size_t b = 0; b <= std::min(end, count - 1); ++b) {
            testing::plain_decode_block(adpcm.data() + b * 16, history, samples);
        }
        forge::VoiceLine line = voice_line(i, adpcm);
        // Here the split can meet the end flag: i = 9 has 7 blocks, 3 of them in the bank, and the
        // flag sits on block 3, the first one read from the stream.
        if (i % 4 == 1) line.in_bank = static_cast<std::uint32_t>(count / 2 * 16);
        if (i % 7 == 3) line.in_bank = 0;
        lines.push_back(line);
        expected.push_back(samples);
    }
    forge::VoiceBankFiles files = forge::write_voice_bank(lines, 2);
    NamedOutputs outputs = convert_voice_bank(files.bank, files.stream);
    ASSERT_EQ(outputs.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Bytes& wav = outputs.at(std::to_string(lines[i].id) + ".wav");
        // The size must match before the samples are cut out with subview; each sample takes two
        // bytes.
        ASSERT_EQ(read_u32le(wav, 40), expected[i].size() * 2) << i;
        EXPECT_EQ(pcm_samples(subview(wav, 44, expected[i].size() * 2)), expected[i]) << i;
    }
}

TEST(VoiceBank, DecodingStopsAtTheFirstEndFlag) {
    Bytes ended = encoded_line(280, 7);  // 10 blocks, the last with the end flag
    Bytes tail = encoded_line(280, 8);   // 10 more blocks after it
    Bytes with_tail = ended;
    // Both lines now hold 20 blocks, so the difference in output size can come from the end flag
    // alone.
    with_tail.insert(with_tail.end(), tail.begin(), tail.end());
    Bytes open = encoded_line(560, 9, false);  // no end flag at all
    forge::VoiceBankFiles files = forge::write_voice_bank({voice_line(1, with_tail), voice_line(2, open)}, 1);
    NamedOutputs outputs = convert_voice_bank(files.bank, ByteView());
    // A block decodes to 28 samples of two bytes, 56 in all. The first line gives 560 bytes; the
    // second has no flag and runs to its stored length, 1120 bytes.
    EXPECT_EQ(read_u32le(outputs.at("1.wav"), 40), 10u * 56u);
    EXPECT_EQ(read_u32le(outputs.at("2.wav"), 40), 20u * 56u);
}

// The names sort as text, so "10.wav" comes before "9.wav". The largest 32-bit id also shows that
// ids are printed unsigned; as a signed number it would read -1.
TEST(VoiceBank, OutputsAreOrderedByNameNotById) {
    forge::VoiceBankFiles files =
        forge::write_voice_bank({voice_line(9, encoded_line(28, 1)), voice_line(10, encoded_line(28, 2)),
                                 voice_line(4294967295u, encoded_line(28, 3))},
                                2);
    NamedOutputs outputs = convert_voice_bank(files.bank, ByteView());
    std::vector<std::string> names;
    for (const auto& [name, wav] : outputs) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"10.wav", "4294967295.wav", "9.wav"}));
}

TEST(VoiceBank, FfmpegReadsVoiceFilesWithTheirFacialChunk) {
    forge::VoiceLine line = voice_line(3, encoded_line(4000, 10), two_poses());
    line.rate = 22050;
    forge::VoiceBankFiles files = forge::write_voice_bank({line}, 2);
    const Bytes wav = convert_voice_bank(files.bank, ByteView()).at("3.wav");
    testing::WavReadBack back = testing::read_wav_with_ffmpeg(wav);
    // The samples and rate mean nothing if the file could not be opened, so the test ends here in
    // that case.
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.sample_rate, 22050);
    EXPECT_EQ(back.channels, 1);
    // An exact match shows that a reader from outside takes the facial chunk neither for sound nor
    // for an error.
    EXPECT_EQ(back.samples, pcm_samples(expected_pcm(line.adpcm)));
}

// One way to break a valid bank: change edits the written files in place, and message is the exact
// text the conversion must then fail with. The version matters because some checks exist in one
// layout only.
struct Failure {
    const char* what;
    int version;
    std::function<void(forge::VoiceBankFiles&)> change;
    const char* message;
};

TEST(VoiceBank, FailureMessages) {
    // Overwrites a 32-bit word of the first entry. As the cases use them, word 0 is the id, 1 the
    // data offset, 3 the length, 4 the length kept in the bank, 5 the streamed sector, 6 the rate
    // and 7 a reserved word.
    auto entry = [](forge::VoiceBankFiles& f, std::size_t word, std::uint32_t value) {
        put_u32(f.bank, f.entries[0] + 4 * word, value);
    };
    // The facial track starts with four words: the pose count, the length, and two that must be
    // zero. Poses of 20 bytes follow.
    auto facial = [](forge::VoiceBankFiles& f, std::size_t word, std::uint32_t value) {
        put_u32(f.bank, f.facial[0] + 4 * word, value);
    };
    // Damaging the second pose shows that checking goes on after a good first one.
    auto pose = [](forge::VoiceBankFiles& f, std::size_t word, std::uint32_t value) {
        put_u32(f.bank, f.facial[0] + 16 + 20 + 4 * word, value);  // the second pose
    };
    const std::uint32_t infinity_bits = 0x7F800000;
    // A NaN has all exponent bits set and a fraction other than zero. The case below also sets the
    // sign bit, so a check for one fixed pattern would miss it.
    const std::uint32_t nan_bits = 0x7FC00001;
    // Limits are tested one step outside where possible. With two entries the directory ends at 16
    // + 32 * 2 = 80, so a data start of 79 must fail; 4097 entries, 65537 poses and a rate of
    // 192001 work the same way.
    const Failure failures[] = {
        {"short bank", 2, [](auto& f) { f.bank.resize(15); }, "Truncated voice bank"},
        {"signature", 2, [](auto& f) { f.bank[2] = 'x'; }, "Unsupported voice bank"},
        {"version word", 2, [](auto& f) { put_u32(f.bank, 4, 0x10000); }, "Unsupported voice bank"},
        {"version 1 word", 1, [](auto& f) { put_u32(f.bank, 4, 0x20000); }, "Unsupported voice bank"},
        {"no entries", 2, [](auto& f) { put_u32(f.bank, 8, 0); }, "Invalid voice bank directory"},
        {"too many entries", 2, [](auto& f) { put_u32(f.bank, 8, 4097); }, "Invalid voice bank directory"},
        {"data start in directory", 2, [](auto& f) { put_u32(f.bank, 12, 16 + 32 * 2 - 1); },
         "Invalid voice bank directory"},
        {"data start beyond bank", 1,
         [](auto& f) { put_u32(f.bank, 12, static_cast<std::uint32_t>(f.bank.size() + 1)); },
         "Invalid voice bank directory"},
        {"in-bank length above length", 2, [&](auto& f) { entry(f, 4, 0x100000); }, "Invalid streamed voice entry"},
        {"in-bank length not whole blocks", 2, [&](auto& f) { entry(f, 4, 8); }, "Invalid streamed voice entry"},
        {"rate 0", 2, [&](auto& f) { entry(f, 6, 0); }, "Invalid streamed voice entry"},
        {"rate too high", 2, [&](auto& f) { entry(f, 6, 192001); }, "Invalid streamed voice entry"},
        {"reserved word", 2, [&](auto& f) { entry(f, 7, 1); }, "Invalid streamed voice entry"},
        {"data before data start", 2, [&](auto& f) { entry(f, 1, 16); }, "Invalid voice sample"},
        {"length not whole blocks", 1, [&](auto& f) { entry(f, 3, 24); }, "Invalid voice sample"},
        {"version 1 length 0", 1, [&](auto& f) { entry(f, 3, 0); }, "Invalid voice sample"},
        {"data beyond bank", 1, [&](auto& f) { entry(f, 1, static_cast<std::uint32_t>(f.bank.size() - 16)); },
         "Source data extent is out of bounds"},
        {"streamed part without a file", 2,
         [&](auto& f) {
             // One block in the bank keeps the entry itself valid. The other 21 of its 22 blocks
             // must come from the stream, which is empty.
             entry(f, 4, 16);
             f.stream.clear();
         },
         "Source data extent is out of bounds"},
        {"streamed part beyond the file", 2,
         [&](auto& f) {
             entry(f, 4, 16);
             entry(f, 5, 1000);
         },
         "Source data extent is out of bounds"},
        {"one pose", 2, [&](auto& f) { facial(f, 0, 1); }, "Invalid voice facial track"},
        {"too many poses", 2, [&](auto& f) { facial(f, 0, 65537); }, "Invalid voice facial track"},
        {"length value 0", 2, [&](auto& f) { facial(f, 1, 0); }, "Invalid voice facial track"},
        {"third word", 2, [&](auto& f) { facial(f, 2, 1); }, "Invalid voice facial track"},
        {"fourth word", 1, [&](auto& f) { facial(f, 3, 1); }, "Invalid voice facial track"},
        {"second pose cut by the bank's end", 2, [&](auto& f) { f.bank.resize(f.facial[0] + 16 + 20 + 10); },
         "Source data extent is out of bounds"},
        // Poses are checked one by one, so a bad pose before the bank's end wins over the extent.
        {"bad pose before poses beyond bank", 2,
         [&](auto& f) {
             // 65536 is the highest pose count allowed, so the count passes although that many
             // poses would run far beyond the bank.
             facial(f, 0, 65536);
             pose(f, 0, 8);
         },
         "Invalid facial pose"},
        {"pose a", 2, [&](auto& f) { pose(f, 0, 8); }, "Invalid facial pose"},
        {"pose b", 2, [&](auto& f) { pose(f, 1, 256); }, "Invalid facial pose"},
        {"pose c", 1, [&](auto& f) { pose(f, 2, 0); }, "Invalid facial pose"},
        {"pose reserved word", 2, [&](auto& f) { pose(f, 3, 1); }, "Invalid facial pose"},
        {"pose weight infinite", 2, [&](auto& f) { pose(f, 4, infinity_bits); }, "Invalid facial pose"},
        {"pose weight NaN", 2, [&](auto& f) { pose(f, 4, nan_bits | 0x80000000); }, "Invalid facial pose"},
        {"duplicate id", 2, [](auto& f) { put_u32(f.bank, f.entries[1], 40); }, "Duplicate voice ID"},
        {"bad streamed block", 2, [](auto& f) { f.stream[32] = 0x0D; }, "Invalid authored ADPCM block"},
        {"bad block", 1, [](auto& f) { f.bank[read_u32le(f.bank, f.entries[0] + 4) + 32] = 0x50; },
         "Invalid authored ADPCM block"},
    };
    for (const Failure& failure : failures) {
        // In version 2 the first line lies wholly in the streamed file.
        forge::VoiceLine first = voice_line(40, encoded_line(600, 11), two_poses());
        // The streamed-block case depends on this: it damages byte 32 of the stream, the start of
        // the third block.
        first.in_bank = 0;
        forge::VoiceLine second = voice_line(41, encoded_line(100, 12));
        std::vector<forge::VoiceLine> lines = {first, second};
        // The version 1 block case finds the ADPCM through the entry's data offset, so the line
        // must be kept in the bank.
        if (failure.version == 1) lines[0].in_bank.reset();
        forge::VoiceBankFiles files = forge::write_voice_bank(lines, failure.version);
        // The untouched files must convert first; otherwise the later error might not come from
        // the change.
        ASSERT_EQ(setup_error_message([&] { convert_voice_bank(files.bank, files.stream); }), "(no SetupError)")
            << failure.what;
        failure.change(files);
        EXPECT_EQ(setup_error_message([&] { convert_voice_bank(files.bank, files.stream); }), failure.message)
            << failure.what;
    }
}

TEST(VoiceBank, FiniteWeightsOfEveryKindAreAccepted) {
    forge::FacialTrack track = two_poses();
    // Covers the edges of what is finite: the smallest subnormal and the most negative float. The
    // third value may use all 32 bits, though 0 is refused.
    track.poses.push_back({0, 0, 0xFFFFFFFF, std::numeric_limits<float>::denorm_min()});
    track.poses.push_back({0, 0, 1, -std::numeric_limits<float>::max()});
    forge::VoiceBankFiles files = forge::write_voice_bank({voice_line(1, encoded_line(28, 1), track)}, 2);
    // 44 bytes of header, 56 for one block of sound, 8 for the chunk header, 12 of fixed words and
    // 16 for each of the four poses.
    EXPECT_EQ(convert_voice_bank(files.bank, ByteView()).at("1.wav").size(), 44u + 56u + 8u + 12u + 16u * 4u);
}

TEST(VoiceBank, MutatedBanksFailOnlyWithSetupErrors) {
    for (int version : {1, 2}) {
        forge::VoiceLine streamed = voice_line(7, encoded_line(900, 13), two_poses());
        streamed.in_bank = 160;
        forge::VoiceBankFiles files = forge::write_voice_bank(
            {streamed, voice_line(8, encoded_line(300, 14), two_poses()), voice_line(9, encoded_line(200, 15))},
            version);
        const Bytes stream = files.stream;
        // The first range covers the 16-byte header and three 32-byte entries. The second covers
        // one facial track: 16 bytes of header and two poses of 20.
        std::vector<testing::HotRange> hot = {{0, 16 + 32 * 3}, {files.facial[0], files.facial[0] + 56}};
        testing::expect_only_setup_errors(
            files.bank, [&](ByteView bank) { convert_voice_bank(bank, stream); }, 30 + version, 400, hot);
        // The roles are now swapped: the bank stays intact while the streamed file is damaged,
        // with its whole length as the hot range.
        if (version == 2) {
            const Bytes bank = files.bank;
            testing::expect_only_setup_errors(stream, [&](ByteView mutated) { convert_voice_bank(bank, mutated); }, 40,
                                              200, {{0, stream.size()}});
        }
    }
}

}  // namespace
}  // namespace tessavon::setup

namespace tessavon::setup {
namespace {

// An empty entry (or a damaged id) leaves a line out: asking for it names the line, not the library's map.
TEST(VoiceBank, ALineTheBankLacksFailsWithItsName) {
    forge::VoiceLine skipped = voice_line(7, encoded_line(28, 1));
    skipped.empty = true;
    forge::VoiceBankFiles files = forge::write_voice_bank({voice_line(6, encoded_line(28, 2)), skipped}, 2);
    const NamedOutputs outputs = convert_voice_bank(files.bank, files.stream);
    // The setup:: prefix picks the converter's lookup by output name over the helper of the same
    // name in this unnamed namespace.
    EXPECT_EQ(setup::voice_line(outputs, "6.wav"), outputs.at("6.wav"));
    EXPECT_EQ(setup_error_message([&] { setup::voice_line(outputs, "7.wav"); }), "Missing voice line: 7.wav");
}

}  // namespace
}  // namespace tessavon::setup
