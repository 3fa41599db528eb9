// Bounded conversions: exact limits change nothing, one byte less fails naming the output, only the wanted outputs
// are made, and samples that are only described end where their decoder says.
#include "convert/output_limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/adpcm.h"
#include "convert/bank_samples.h"
#include "convert/convert_member.h"
#include "convert/sound_bank.h"
#include "convert/text_tables.h"
#include "convert/voice_bank.h"
#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"
#include "forge/sound_bank_writer.h"
#include "forge/voice_bank_writer.h"

namespace tessavon::setup {
namespace {

using Convert = std::function<NamedOutputs(const OutputLimits&)>;

// Builds small synthetic banks, converts them without limits, and uses the sizes of those results
// as limits for further conversions. Named outputs are tested for exact fit, for one byte too few
// and for being wanted alone; conversions with a single output get their limit as a plain number.
// The last test needs no limits: it compares descriptions of samples with full decodings of the
// same bytes, at every offset, while one describing object is kept throughout.
forge::SoundBankFiles example_sound_bank() {
    forge::SoundBankDesign bank;
    forge::EffectProgram program;
    program.tones = {forge::EffectTone{}, forge::EffectTone{.sample = 1}, forge::EffectTone{.sample = 2}};
    bank.programs = {program};
    // The first argument runs through 84, 168 and 252, multiples of the 28 samples in an ADPCM
    // block, so no two samples are made from the same request.
    for (std::uint32_t i = 0; i < 3; ++i)
        bank.samples.push_back(forge::encode_adpcm(forge::synthetic_pcm(84 * (i + 1), i)));
    forge::EffectSequence sequence = {forge::EffectEvent{forge::EffectEventKind::note, {60, 100, 0, 0}, 12}};
    bank.groups = {forge::EffectGroup{sequence, sequence}};
    return forge::write_sound_bank(bank);
}

forge::VoiceBankFiles example_voice_bank() {
    std::vector<forge::VoiceLine> lines;
    for (std::uint32_t id : {7u, 12u, 300u}) {
        forge::VoiceLine line;
        line.id = id;
        line.adpcm = forge::encode_adpcm(forge::synthetic_pcm(56 * id / 7, id));
        if (id == 12) line.facial = forge::FacialTrack{3, {forge::FacialPose{}, forge::FacialPose{.a = 2}}};
        lines.push_back(line);
    }
    return forge::write_voice_bank(lines, 2);
}

// Starts from the bounded form, in which an output has to be allowed by name to be made; a
// default-constructed object instead sets no limits.
OutputLimits exact_limits(const NamedOutputs& outputs) {
    OutputLimits limits = OutputLimits::bounded();
    for (const auto& [name, bytes] : outputs) limits.allow(name, bytes.size());
    return limits;
}

TEST(BoundedConversion, ExactLimitsChangeNothingAndOneByteLessFailsNamingTheOutput) {
    const forge::SoundBankFiles sound = example_sound_bank();
    const forge::VoiceBankFiles voice = example_voice_bank();
    const std::pair<const char*, Convert> converters[] = {
        {"sound bank", [&](const OutputLimits& l) { return convert_sound_bank(sound.header, sound.body, l); }},
        {"voice bank", [&](const OutputLimits& l) { return convert_voice_bank(voice.bank, voice.stream, l); }},
    };
    for (const auto& [what, convert] : converters) {
        const NamedOutputs whole = convert(OutputLimits());
        // With several outputs, the checks below can tell the output that ran out of room from its
        // neighbours.
        ASSERT_GE(whole.size(), 3u) << what;
        EXPECT_EQ(convert(exact_limits(whole)), whole) << what;
        for (const auto& [name, bytes] : whole) {
            OutputLimits limits = exact_limits(whole);
            OutputLimits short_one = OutputLimits::bounded();
            for (const auto& [other, other_bytes] : whole) {
                // Only the output under test loses a byte. The others keep their exact sizes, so
                // the name carried by the exception must be this one.
                short_one.allow(other, other == name ? other_bytes.size() - 1 : other_bytes.size());
            }
            try {
                convert(short_one);
                ADD_FAILURE() << what << ": " << name << " grew past its limit";
            } catch (const OutputTooLarge& too_large) {
                EXPECT_EQ(too_large.output(), name) << what;
            }
            // Wanted alone, an output is made alone, as it is made among all.
            OutputLimits alone = OutputLimits::bounded();
            alone.allow(name, bytes.size());
            EXPECT_EQ(convert(alone), (NamedOutputs{{name, bytes}})) << what << ": " << name;
        }
    }
}

TEST(BoundedConversion, SingleOutputsStopAtTheirLimit) {
    Bytes inventory = {'i', 't', 'd', ' ', 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    inventory.resize(16 + 32, 0);
    // A 16-byte header is followed by one 32-byte record. Its two name offsets, at bytes 32 and
    // 36, are little-endian, so setting the low byte to 48 points both just past the record.
    inventory[16 + 16] = inventory[16 + 20] = 48;  // both names at the string area
    // The explicit length of 4 keeps the terminating NUL, which a string built from the plain
    // literal would lose.
    for (char c : std::string("Key\0", 4)) inventory.push_back(static_cast<std::uint8_t>(c));
    const Json stream_asset = {{"rate", 22050}, {"channels", 1}};
    struct Case {
        const char* kind;
        Bytes source;
        Json asset;
    };
    const Case cases[] = {
        {"raw", Bytes(100, 7), Json::object()},
        {"inventory-tsv-v1", inventory, Json::object()},
        {"stream-wav-v1", Bytes(4096, 0), stream_asset},
    };
    for (const Case& c : cases) {
        const Bytes whole = convert_member(c.kind, c.source, c.asset);
        // The size measured without a limit is itself allowed; the limit is inclusive.
        EXPECT_EQ(convert_member(c.kind, c.source, c.asset, whole.size()), whole) << c.kind;
        EXPECT_THROW(convert_member(c.kind, c.source, c.asset, whole.size() - 1), OutputTooLarge) << c.kind;
    }
}

// 8192 records whose names all run into one long string without an end: with a limit, the first name that
// cannot fit ends the conversion, without reading the string to its end for every record.
TEST(BoundedConversion, AnInventoryOfOneEndlessSharedNameFailsAtTheLimit) {
    // Each record names the same 256 KiB string twice, so reading it to the end every time would
    // pass over 8192 * 2 * 256 KiB, or 4 GiB. The limit of 4096 bytes is smaller than even one
    // such name.
    const std::uint32_t records = 8192;
    Bytes source = {'i', 't', 'd', ' ', 0, 0, 1, 0};
    append_u32le(source, records);
    source.resize(16, 0);
    const std::uint32_t strings = 16 + 32 * records;
    for (std::uint32_t r = 0; r < records; ++r) {
        append_u32le(source, r);
        source.resize(source.size() + 12, 0);
        append_u32le(source, strings);
        append_u32le(source, strings);
        source.resize(source.size() + 8, 0);
    }
    source.resize(source.size() + (256 << 10), 'A');
    EXPECT_THROW(convert_inventory(source, 4096), OutputTooLarge);
}

// A body of blocks with end, loop and loop-start flags here and there, one bad block, and no end at the end.
Bytes flagged_body() {
    // The values combine three low bits, alone and together, up to 7 with all of them set.
    const std::uint8_t flags[] = {0, 4, 0, 1, 0, 0, 6, 0, 3, 4, 4, 0, 7, 0, 0, 1, 0, 0, 0, 0};
    Bytes body;
    for (std::uint8_t flag : flags) {
        Bytes block(adpcm_block_size, 0x11);
        // The high four bits choose filter 1 and the low four a shift of 2, a valid header for the
        // decoder.
        block[0] = 0x12;
        block[1] = flag;
        body.insert(body.end(), block.begin(), block.end());
    }
    // Block 17 lies behind the last block with flag 1, so a sample that starts at block 16 runs
    // into it, while one from block 15 does not have to.
    body[16 * 17] = 0x5D;  // filter 5: not a block
    // Half a block more makes the body 328 bytes long, so aligned blocks do not fill it exactly.
    body.resize(body.size() + 8, 0);
    return body;
}

TEST(SampleEnds, DescribesEverySampleAsItsDecoderDoesWhateverTheOrderOfFirstUse) {
    const Bytes body = flagged_body();
    std::vector<std::uint64_t> offsets;
    // The test comes before the decrement, so offsets run from 335 down to 0 without wrapping.
    // They include positions past the body and starts that are not aligned to a block.
    for (std::uint64_t at = body.size() + 8; at-- > 0;) offsets.push_back(at);  // backwards: later runs get joined
    // The second pass asks again, in rising order, about offsets already described, so answers now
    // come from an object that has seen them all.
    for (std::uint64_t at = 0; at <= body.size() + 8; at += 3) offsets.push_back(at);
    // Shared by all offsets on purpose: a new object for each would never show whether earlier
    // questions change later answers.
    SampleEnds ends;
    for (std::uint64_t offset : offsets) {
        std::string expected, found;
        DecodedSample decoded, described;
        try {
            decoded = decode_sample(body, offset, true);
        } catch (const SetupError& error) {
            expected = error.what();
        }
        try {
            described = ends.describe(body, offset);
        } catch (const SetupError& error) {
            found = error.what();
        }
        // An empty message stands for success, so this also catches one side failing where the
        // other does not. After a failure on both sides the two results keep their defaults, and
        // the comparisons below still hold.
        EXPECT_EQ(found, expected) << offset;
        EXPECT_EQ(described.loop_start, decoded.loop_start) << offset;
        EXPECT_EQ(described.looped, decoded.looped) << offset;
        // A description gives the loop data without the decoded samples.
        EXPECT_TRUE(described.pcm.empty());
    }
}

}  // namespace
}  // namespace tessavon::setup
