// Movie pictures decoded by FFmpeg's own decoders match the pictures our IPU writer encoded.
#include "movie/movie_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/error.h"
#include "forge/ipu_picture_writer.h"
#include "forge/sd3_writer.h"
#include "movie/sd3_container.h"
#include "picture_fidelity.h"
#include "support/error_message.h"

namespace tessavon::setup {
namespace {

using forge::IpuEncoding;
using forge::PictureScene;
using testing_support::setup_error_message;

// Lowest accepted likeness in decibels for pictures coded with the default quantiser scale. The
// tests with a coarser scale use 32 instead, and a picture decoded with the wrong matrix must stay
// below 35.
constexpr double min_psnr = 45.0;

// The entries run from 8 to 39, rising by one every second position: k = 0 and 1 give 8, k = 63
// gives 8 + 31 = 39. No entry is zero, and the slope makes a decode with another matrix show up in
// the likeness.
std::array<std::uint8_t, 64> custom_matrix() {
    std::array<std::uint8_t, 64> matrix{};
    for (int k = 0; k < 64; ++k) matrix[k] = static_cast<std::uint8_t>(8 + k / 2);
    return matrix;
}

// The decoders are opened first because they are given the size, while the frame allocation gets
// the state alone. The state also carries a matrix from one picture to the next, so a test that
// must not inherit one opens its own.
MoviePictureState open_state(std::uint32_t width, std::uint32_t height) {
    MoviePictureState state;
    open_picture_decoders(state, width, height);
    allocate_picture_frames(state);
    return state;
}

// The frame refers to the payload through a ByteView, so the bytes must live until the decode is
// done. A payload built inside the decode call is fine, since a temporary lasts to the end of the
// full expression.
MovieFrame frame_of(const char* tag, const Bytes& payload) {
    return MovieFrame{{tag, ByteView(payload)}};
}

// One way of coding a picture. The name becomes the suffix of the generated test, so GoogleTest
// needs it unique and free of spaces and punctuation.
struct PathCase {
    const char* name;
    const char* tag;
    std::uint32_t dc_precision_bits;
    bool matrix;
};

class PicturePaths : public testing::TestWithParam<PathCase> {};

// Encodes one scene in the form the case asks for, decodes it with a new state and compares the
// result with the source. The match cannot be exact because quantising loses detail, hence a
// likeness limit instead of equal bytes.
TEST_P(PicturePaths, DecodeCloseToTheSourcePicture) {
    const PathCase& c = GetParam();
    PictureScene scene{64, 48, 5, 0, 0};
    forge::YuvPicture source = forge::make_scene_picture(scene, 2);
    IpuEncoding encoding;
    encoding.dc_precision_bits = c.dc_precision_bits;
    if (c.matrix) encoding.intra_matrix = custom_matrix();
    forge::Vsf2Options options;
    options.carry_matrix = c.matrix;
    // Zero bytes after the body must be accepted; the failure cases further down show that a
    // nonzero one is refused. The VSF1 writer takes no options, so this touches the VSF2 cases
    // alone.
    options.padding_bytes = 5;
    // Wrapping the tag in std::string compares its text; comparing two const char pointers would
    // compare addresses.
    Bytes payload = std::string(c.tag) == "VSF1" ? forge::encode_vsf1_picture(source, encoding)
                                                 : forge::encode_vsf2_picture(source, encoding, options);
    MoviePictureState state = open_state(64, 48);
    AVFrame* picture = decode_movie_picture(frame_of(c.tag, payload), state);
    // These checks stop the test at once, because the likeness is only meaningful for planes of
    // the expected layout and size.
    ASSERT_EQ(picture->format, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(picture->width, 64);
    ASSERT_EQ(picture->height, 48);
    EXPECT_GT(picture_psnr(picture, source), min_psnr);
}

// Both DC precisions run through whole pictures, strips, and strips with a carried matrix. The
// matrix cases are all VSF2 because the switch for carrying one is in Vsf2Options.
INSTANTIATE_TEST_SUITE_P(AllForms, PicturePaths,
                         testing::Values(PathCase{"WholePicture8BitDc", "VSF1", 8, false},
                                         PathCase{"WholePicture10BitDc", "VSF1", 10, false},
                                         PathCase{"Strips8BitDc", "VSF2", 8, false},
                                         PathCase{"Strips10BitDc", "VSF2", 10, false},
                                         PathCase{"Mpeg2WithMatrix8BitDc", "VSF2", 8, true},
                                         PathCase{"Mpeg2WithMatrix10BitDc", "VSF2", 10, true}),
                         [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// The forge's short coefficient codes mean to FFmpeg exactly what their escapes mean.
TEST(MoviePicture, ShortCodesDecodeLikeEscapes) {
    forge::YuvPicture source = forge::make_scene_picture(PictureScene{64, 32, 8, 0, 0}, 1);
    // The two scales quantise the same scene into levels of different size, so the rounds do not
    // exercise just one set of codes.
    for (std::uint32_t scale : {1u, 6u}) {
        IpuEncoding vlc;
        vlc.quantiser_scale_code = scale;
        IpuEncoding escapes = vlc;
        escapes.escape_every_coefficient = true;
        Bytes short_payload = forge::encode_vsf1_picture(source, vlc);
        Bytes escape_payload = forge::encode_vsf1_picture(source, escapes);
        // Proves that the short codes were really used: if both payloads held escapes, the
        // comparison below would pass without testing anything. With 1000 bytes of escapes the
        // short form must stay under 750.
        EXPECT_LT(short_payload.size(), escape_payload.size() * 3 / 4);
        // Two states are needed because the returned picture belongs to the state that decoded it.
        // With one state the second decode could overwrite the picture behind the first pointer.
        MoviePictureState first = open_state(64, 32), second = open_state(64, 32);
        AVFrame* a = decode_movie_picture(frame_of("VSF1", short_payload), first);
        AVFrame* b = decode_movie_picture(frame_of("VSF1", escape_payload), second);
        for (int plane = 0; plane < 3; ++plane) {
            // In 4:2:0 both chroma planes have half the width and half the height, so 64x32 luma
            // goes with 32x16 chroma.
            int rows = plane ? 16 : 32, bytes = plane ? 32 : 64;
            for (int y = 0; y < rows; ++y) {
                // Rows are compared one by one over their visible bytes, since linesize may be
                // larger than the row and the bytes beyond it have no defined content.
                ASSERT_EQ(0, std::memcmp(a->data[plane] + y * a->linesize[plane],
                                         b->data[plane] + y * b->linesize[plane], bytes))
                    << "scale " << scale << " plane " << plane << " row " << y;
            }
        }
    }
}

TEST(MoviePicture, QuantiserScaleCodesStillDecodeOnBothPaths) {
    forge::YuvPicture source = forge::make_scene_picture(PictureScene{48, 32, 9, 0, 0}, 0);
    IpuEncoding encoding;
    encoding.quantiser_scale_code = 4;
    // One state serves both pictures, so their order matters. The picture without a matrix comes
    // first; after the other one the state would hold a matrix and send plain strips down the
    // MPEG-2 path as well.
    MoviePictureState state = open_state(48, 32);
    Bytes strips = forge::encode_vsf2_picture(source, encoding);
    EXPECT_GT(picture_psnr(decode_movie_picture(frame_of("VSF2", strips), state), source), 32.0);
    encoding.intra_matrix = custom_matrix();
    Bytes matrix = forge::encode_vsf2_picture(source, encoding, {true, 0});
    EXPECT_GT(picture_psnr(decode_movie_picture(frame_of("VSF2", matrix), state), source), 32.0);
}

// After a matrix picture every "VSF2" picture goes through MPEG-2 with the latest matrix, carried or not.
TEST(MoviePicture, MatrixStaysForTheRestOfTheMovie) {
    PictureScene scene{64, 32, 3, 0, 0};
    MoviePictureState state = open_state(64, 32);
    forge::YuvPicture first = forge::make_scene_picture(scene, 0);
    AVFrame* decoded = decode_movie_picture(frame_of("VSF2", forge::encode_vsf2_picture(first)), state);
    EXPECT_TRUE(state.intra_matrix.empty());
    // The returned pointer tells which path ran: state.assembled for strips on the default path,
    // state.decoded for the MPEG-2 path checked below.
    EXPECT_EQ(decoded, state.assembled.get());
    EXPECT_GT(picture_psnr(decoded, first), min_psnr);

    IpuEncoding with_matrix;
    with_matrix.intra_matrix = custom_matrix();
    forge::YuvPicture second = forge::make_scene_picture(scene, 1);
    decoded = decode_movie_picture(frame_of("VSF2", forge::encode_vsf2_picture(second, with_matrix, {true, 0})), state);
    // The state keeps the 64 entries in the same order in which the encoder was given them.
    EXPECT_EQ(state.intra_matrix, Bytes(with_matrix.intra_matrix->begin(), with_matrix.intra_matrix->end()));
    EXPECT_EQ(decoded, state.decoded.get());
    EXPECT_GT(picture_psnr(decoded, second), min_psnr);
    // The picture has been measured, so its buffers are released before the next decode. From here
    // until it is assigned again, decoded points to an empty frame.
    av_frame_unref(state.decoded.get());

    // Quantised with the carried matrix but not carrying it: it decodes well only through the kept matrix.
    forge::YuvPicture third = forge::make_scene_picture(scene, 2);
    decoded = decode_movie_picture(frame_of("VSF2", forge::encode_vsf2_picture(third, with_matrix)), state);
    EXPECT_EQ(decoded, state.decoded.get());
    EXPECT_GT(picture_psnr(decoded, third), min_psnr);
    av_frame_unref(state.decoded.get());
    // The counter-check: the same picture in a state that never saw the matrix must come out
    // clearly worse. Without it, the good result above could also mean that the matrix hardly
    // matters.
    MoviePictureState fresh = open_state(64, 32);
    Bytes third_payload = forge::encode_vsf2_picture(third, with_matrix);
    EXPECT_LT(picture_psnr(decode_movie_picture(frame_of("VSF2", third_payload), fresh), third), 35.0);

    // Whole pictures keep the default matrix of the IPU decoder.
    forge::YuvPicture fourth = forge::make_scene_picture(scene, 3);
    decoded = decode_movie_picture(frame_of("VSF1", forge::encode_vsf1_picture(fourth)), state);
    EXPECT_GT(picture_psnr(decoded, fourth), min_psnr);
}

// A valid VSF2 payload with the default encoding and no carried matrix, which the failure tests
// then damage. The padding follows the body, so with padding above zero the last byte is a padding
// byte.
Bytes default_payload(std::uint32_t width, std::uint32_t height, std::uint32_t padding = 0) {
    return forge::encode_vsf2_picture(forge::make_scene_picture(PictureScene{width, height, 1, 0, 0}, 0), {},
                                      {false, padding});
}

// Overwrites four bytes in little-endian order without changing the length: 0x61 at offset 8
// becomes 61 00 00 00. The bytes up to offset + 3 must already exist.
void patch_u32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(MoviePicture, DefaultPathFailures) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    // The patched offsets are those of the 16-byte descriptor: total size at 0, body size at 4,
    // flags at 8. Each entry breaks one thing, so the message shows which check caught it.
    const std::vector<Case> cases = {
        {"flags 0x61", [](Bytes& p) { patch_u32(p, 8, 0x61); }, "Unsupported default IPU picture"},
        {"total size", [](Bytes& p) { patch_u32(p, 0, static_cast<std::uint32_t>(p.size() + 1)); },
         "Unsupported default IPU picture"},
        {"body size", [](Bytes& p) { patch_u32(p, 4, static_cast<std::uint32_t>(p.size())); },
         "Unsupported default IPU picture"},
        {"nonzero padding", [](Bytes& p) { p.back() = 1; }, "Nonzero picture padding"},
        {"last terminator cut to 00 00 01",
         [](Bytes& p) {
             p.resize(p.size() - 2 - 1);  // drop the two padding bytes and the terminator's B0
             // Both sizes are brought in line with the shortened payload, otherwise the descriptor
             // check would refuse it before the terminators are looked at. A payload of 103 bytes
             // becomes 100, with a body size of 84.
             patch_u32(p, 0, static_cast<std::uint32_t>(p.size()));
             patch_u32(p, 4, static_cast<std::uint32_t>(p.size() - 16));
         },
         "Missing movie strip terminator"},
        {"descriptor cut short", [](Bytes& p) { p.resize(12); }, "Source data extent is out of bounds"},
    };
    for (const Case& c : cases) {
        // Payload and state are made anew for each case so that no damage carries over. The two
        // padding bytes are what the padding and terminator cases rely on.
        Bytes payload = default_payload(32, 32, 2);
        c.damage(payload);
        MoviePictureState state = open_state(32, 32);
        EXPECT_EQ(setup_error_message([&] { decode_movie_picture(frame_of("VSF2", payload), state); }), c.message)
            << c.what;
    }
}

TEST(MoviePicture, AStripTooFewFailsOnBothPaths) {
    // 48 rows need three strips: a 32-row picture gives only two.
    Bytes payload = default_payload(32, 32);
    MoviePictureState state = open_state(32, 48);
    EXPECT_EQ(setup_error_message([&] { decode_movie_picture(frame_of("VSF2", payload), state); }),
              "Missing movie strip terminator");
    // A matrix in the state is enough to move VSF2 pictures to the MPEG-2 path, so no matrix
    // picture has to be decoded first. The same payload then fails with that path's own message.
    state.intra_matrix.assign(64, 16);
    EXPECT_EQ(setup_error_message([&] { decode_movie_picture(frame_of("VSF2", payload), state); }),
              "Missing IPU strip terminator");
}

// Both paths check the descriptor, each with its own wording: the flags that give "Unsupported
// default IPU picture" without a matrix give this message with one.
TEST(MoviePicture, FlagsRefusedOnTheMpeg2PathAfterAMatrix) {
    Bytes payload = default_payload(32, 32);
    patch_u32(payload, 8, 0x61);
    MoviePictureState state = open_state(32, 32);
    state.intra_matrix.assign(64, 16);
    EXPECT_EQ(setup_error_message([&] { decode_movie_picture(frame_of("VSF2", payload), state); }),
              "Unsupported VSF2 descriptor");
}

TEST(MoviePicture, DamagedStripsAreTheDecodersFailure) {
    Bytes payload = default_payload(32, 16);
    // A strip of nothing but its terminator is too short for the strip decoder.
    Bytes empty_strip;
    // The sizes agree, 16 bytes of descriptor plus a 4-byte body making 20, and 16 rows need just
    // one strip. The payload therefore passes the descriptor and terminator checks, and the
    // failure comes from the decoder.
    append_u32le(empty_strip, 20);
    append_u32le(empty_strip, 4);
    append_u32le(empty_strip, 0x60);
    append_u32le(empty_strip, 0);
    empty_strip.insert(empty_strip.end(), {0x00, 0x00, 0x01, 0xB0});
    MoviePictureState state = open_state(32, 16);
    std::string message = setup_error_message([&] { decode_movie_picture(frame_of("VSF2", empty_strip), state); });
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. The text after the prefix is left open.
    EXPECT_EQ(message.rfind("Decode movie packet: ", 0), 0u) << message;
}

}  // namespace
}  // namespace tessavon::setup
