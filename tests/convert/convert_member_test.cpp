// The conversion dispatcher: exact kind names, the converter each kind reaches, and its parameter reading.
#include "convert/convert_member.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/stream_audio.h"
#include "convert/text_tables.h"
#include "convert/texture.h"
#include "convert/wav.h"
#include "core/error.h"
#include "forge/adpcm_encoder.h"
#include "forge/text_table_writer.h"
#include "forge/texture_writer.h"
#include "support/error_message.h"

namespace tessavon::setup {
namespace {

using testing_support::failure_message;

// Calls convert_member with a kind name, source bytes and a JSON record, and holds the result
// against something obtained without the dispatcher: the input itself for raw, a direct call of
// the converter for the other accepted kinds, a message or exception type for failures. The
// sources come from the forge writers or are plain filler bytes. The order in which parameters are
// looked up is checked too, so swapping two lookups in the dispatcher breaks a test here.
TEST(ConvertMember, RawCopiesTheMemberUnchanged) {
    // A zero in front and two bytes above 127 would show a copy that stops at a NUL or treats the
    // member as text.
    const Bytes member = {0, 1, 2, 0xFF, 0x80};
    EXPECT_EQ(convert_member("raw", member, Json::object()), member);
    EXPECT_TRUE(convert_member("raw", Bytes{}, Json::object()).empty());
}

TEST(ConvertMember, KindsNotExactlyInTheTableFailWithTheKindUnchanged) {
    // The multi-output, palette, recipe-made and movie kinds are routed before the dispatcher and unknown to it.
    for (const std::string kind :
         {"Raw", "raw ", "", "RAW", "map-bitmap-v1", "font-bitmap-v1", "voice-wav-v1", "sound-bank-pcm-v1",
          "resource-catalog-v1", "speech-normalization-v1", "movie-mp4-v1", "stream-wav-v2"}) {
        // The record holds usable values for the picture and the audio parameters, so the failure
        // can only come from the kind name and not from a missing key.
        Json asset = {{"width", 2}, {"height", 2}, {"channels", 1}, {"rate", 48000}};
        EXPECT_EQ(failure_message([&] { convert_member(kind, Bytes(64), asset); }),
                  "Unsupported native conversion: " + kind)
            << kind;
    }
}

// The expected bytes are a function, so a converter runs only when the loop reaches its case. The
// lambdas capture the test's locals by reference, which must therefore outlive the case list.
struct DispatchCase {
    std::string kind;
    Bytes source;
    Json asset;
    std::function<Bytes()> expected;
};

TEST(ConvertMember, EachKindReachesItsConverterWithTheRecordsParameters) {
    // A picture wider than it is high, so a swapped width and height shows.
    const Bytes rgb16 = forge::patterned_rgb16_texture(4, 2, 1);
    const Bytes rgba = forge::patterned_rgba_texture(4, 2, 2);
    const Bytes indices = forge::patterned_indices(4, 2, 3);
    const Json picture = {{"path", "p.bmp"}, {"width", 4}, {"height", 2}};
    const Bytes words = forge::make_word_table({{"a", "bc"}, {}, {}, {}});
    const Bytes motions = forge::make_motion_sound_table({{1, 2, 3, 4}, {5, 6, 7, 8}});
    const Bytes inventory = forge::make_inventory_table({{7, {1, 2, 3}, {4, 5}, "x", "y"}});
    forge::Interaction interaction;
    // The explicit length of 4 keeps the trailing NULs; building the string from the literal alone
    // would stop at the first one and give two characters.
    interaction.first_text = std::string("ab\0\0", 4);
    interaction.second_text = std::string("c\0\0\0", 4);
    const Bytes interactions = forge::make_interaction_table({interaction});
    std::vector<std::int16_t> pcm(128 * 28);
    // A sawtooth between -1000 and 999: sample 0 is -1000, and sample 21 is 2037 % 2000 - 1000 =
    // -963.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i * 97) % 2000 - 1000);
    forge::AdpcmEncodeOptions stream_options;
    stream_options.end_flag = false;
    const Bytes stream = forge::encode_adpcm(pcm, stream_options);
    const Json stream_asset = {{"path", "s.wav"}, {"channels", 2}, {"rate", 22050}};

    // The lambdas pass width, height, channels and rate as literals instead of reading them from
    // the record, so a dispatcher that takes a value from the wrong key gives different bytes.
    const std::vector<DispatchCase> cases = {
        {"effect-bitmap-v1", rgb16, picture, [&] { return convert_rgb16_texture(rgb16, 4, 2); }},
        {"rgba-bitmap-v1", rgba, picture, [&] { return convert_rgba_texture(rgba, 4, 2); }},
        {"effect-index-bitmap-v1", indices, picture, [&] { return convert_indexed_texture(indices, 4, 2); }},
        {"speech-vocabulary-v1", words, Json::object(), [&] { return convert_speech_vocabulary(words); }},
        {"motion-sounds-v1", motions, Json::object(), [&] { return convert_motion_sounds(motions); }},
        {"inventory-tsv-v1", inventory, Json::object(), [&] { return convert_inventory(inventory); }},
        {"interaction-tsv-v1", interactions, Json::object(), [&] { return convert_interactions(interactions); }},
        {"stream-wav-v1", stream, stream_asset, [&] { return make_wav(decode_stream(stream, 2), 2, 22050); }},
    };
    for (const DispatchCase& c : cases) {
        const Bytes expected = c.expected();
        // Two empty results would compare equal and prove nothing, so an empty expectation ends
        // the test first.
        ASSERT_FALSE(expected.empty()) << c.kind;
        EXPECT_EQ(convert_member(c.kind, c.source, c.asset), expected) << c.kind;
    }
}

TEST(ConvertMember, MissingParametersNameTheFirstOfEachPair) {
    // These bytes serve the three picture kinds alike, because the missing key is reported before
    // the source is examined.
    const Bytes texture = forge::patterned_rgb16_texture(2, 2, 1);
    for (const std::string kind : {"effect-bitmap-v1", "rgba-bitmap-v1", "effect-index-bitmap-v1"}) {
        // With both keys absent the message names height, which shows that height is looked up
        // before width. Only a fragment is searched for, since the JSON library puts its own
        // prefix in front.
        EXPECT_NE(failure_message([&] {
                      convert_member(kind, texture, {{"path", "x"}});
                  }).find("key 'height' not found"),
                  std::string::npos)
            << kind;
        EXPECT_NE(failure_message([&] {
                      convert_member(kind, texture, {{"height", 2}});
                  }).find("key 'width' not found"),
                  std::string::npos)
            << kind;
    }
    // For streams the rate is looked up first, so a record without both keys names rate and one
    // with only a rate names channels.
    EXPECT_NE(failure_message([&] {
                  convert_member("stream-wav-v1", Bytes(2048), {{"path", "x"}});
              }).find("key 'rate' not found"),
              std::string::npos);
    EXPECT_NE(failure_message([&] {
                  convert_member("stream-wav-v1", Bytes(2048), {{"rate", 48000}});
              }).find("key 'channels' not found"),
              std::string::npos);
}

TEST(ConvertMember, NonNumericParametersFailWithTheLibrarysTypeError) {
    const Bytes texture = forge::patterned_rgb16_texture(2, 2, 1);
    // One value of each pair is valid, so the exception comes from the other: a number written as
    // a string here, a null below.
    EXPECT_THROW(convert_member("effect-bitmap-v1", texture, {{"height", "2"}, {"width", 2}}), Json::type_error);
    EXPECT_THROW(convert_member("stream-wav-v1", Bytes(2048), {{"rate", 48000}, {"channels", nullptr}}),
                 Json::type_error);
}

}  // namespace
}  // namespace tessavon::setup
