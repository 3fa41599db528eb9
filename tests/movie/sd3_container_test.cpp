// The SD3 reader accounts for every byte, and the layout rules refuse unsupported movies.
#include "movie/sd3_container.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "forge/sd3_writer.h"
#include "support/error_message.h"

namespace tessavon::setup {
namespace {

using forge::Sd3Frame;
using forge::Sd3Movie;
using forge::Sd3Subchunk;
using testing_support::setup_error_message;

Sd3Frame frame_with(std::vector<Sd3Subchunk> subchunks) {
    return Sd3Frame{std::move(subchunks)};
}

// Each entry is tag, payload and number of padding bytes. The layout matters to tests that patch
// bytes: a 32-byte file header, the envelope of frame 0 at 32, the VSF1 header at 48, its 17 bytes
// at 64, three bytes of padding at 81, then the ASC1 header at 84. Envelopes and subchunk headers
// take 16 bytes each.
Sd3Movie two_frame_movie() {
    Sd3Movie movie;
    movie.frames.push_back(frame_with({{"VSF1", Bytes(17, 0xAA), 3}, {"ASC1", Bytes(8, 0x11), 0}}));
    movie.frames.push_back(frame_with({{"VSF2", Bytes(24, 0xBB), 0}}));
    return movie;
}

// The file's numbers are little-endian, lowest byte first. There is no range check, so offset + 3
// must lie inside the bytes.
void patch_u32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(Sd3Container, ParsesFramesAsViewsOfTheirPayloads) {
    Bytes file = forge::write_sd3(two_frame_movie());
    std::vector<MovieFrame> frames = parse_movie(file);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].size(), 2u);
    ByteView picture = frames[0].at("VSF1");
    EXPECT_EQ(picture.size(), 17u);  // the three padding bytes are not part of the payload
    // The same address shows that a frame is a view into the file and not a copy, so the file has
    // to live as long as the frames do. The offset is 64: file header 32, envelope 16, subchunk
    // header 16.
    EXPECT_EQ(picture.data(), file.data() + 32 + 16 + 16);
    EXPECT_EQ(frames[0].at("ASC1").size(), 8u);
    EXPECT_EQ(frames[1].at("VSF2").size(), 24u);
    EXPECT_EQ(read_u8(frames[1].at("VSF2"), 0), 0xBB);

    MovieHeader header = read_movie_header(file);
    EXPECT_EQ(header.frame_count, 2u);
    EXPECT_EQ(header.width, 64u);
    EXPECT_EQ(header.height, 48u);
    EXPECT_EQ(header.frame_rate, 30u);
    EXPECT_EQ(header.sample_rate, 48000u);
    EXPECT_EQ(header.channels, 2u);
}

TEST(Sd3Container, ForgedAudioGroupsAreSplitAcrossFrames) {
    forge::ForgedMovieDesign design;
    design.scene = {32, 16, 1, 0, 0};
    design.pictures = 2;
    design.tail_frames = 2;
    forge::ForgedMovie movie = forge::forge_movie(design);
    std::vector<MovieFrame> frames = parse_movie(movie.sd3);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(movie_audio_stream(frames), movie.audio_stream);
    EXPECT_EQ(movie.audio_stream.size() % 2048, 0u);
    // The first frame's sound is no whole number of 2048-byte groups, though the joined stream is.
    // Groups can cross frames, so sound has to be joined before it is divided into groups.
    EXPECT_NE(frames[0].at("ASC1").size() % 2048, 0u);
    EXPECT_EQ(movie_picture_tag(frames[3]), nullptr);
    EXPECT_EQ(frames[3].count("ASC1"), 1u);  // the tail carries sound only
}

// The benchmarks' long movies: valid SD3 whose pictures repeat after the cycle, and whose sound is whole groups
// that run as long as the pictures.
TEST(Sd3Container, ALoopedMovieRepeatsItsCycleAndCarriesSoundForEveryFrame) {
    const struct {
        std::uint32_t frames;
        std::uint32_t cycle;
    } cases[] = {{28, 28}, {57, 28}, {200, 56}};
    for (const auto& c : cases) {
        forge::LoopedMovieDesign design;
        design.scene = {64, 32, 3, 0, 0};
        design.frames = c.frames;
        design.cycle_frames = c.cycle;
        const Bytes sd3 = forge::forge_looped_movie(design);
        const std::vector<MovieFrame> frames = parse_movie(sd3);
        const MovieHeader header = read_movie_header(sd3);
        ASSERT_EQ(frames.size(), c.frames);
        EXPECT_EQ(header.frame_count, c.frames);
        EXPECT_EQ(header.channels, 2u);
        EXPECT_NO_THROW(check_movie_layout(header, frames));
        EXPECT_EQ(count_video_frames(frames), c.frames);
        for (std::uint32_t i = 0; i + c.cycle < c.frames; ++i) {
            EXPECT_EQ(to_bytes(frames[i].at("VSF2")), to_bytes(frames[i + c.cycle].at("VSF2"))) << i;
        }
        // Neighbours must differ, or a movie with one picture all through would pass the loop
        // above.
        EXPECT_NE(to_bytes(frames[0].at("VSF2")), to_bytes(frames[1].at("VSF2")));
        // A frame lasts 48000 / 30 = 1600 samples and a group holds 1792; adding 1791 rounds up.
        // 28 frames are 44800 samples, exactly 25 groups, while 57 are 91200, or 50.9, so 51.
        const std::uint64_t groups = (std::uint64_t{c.frames} * 1600 + 1791) / 1792;
        EXPECT_EQ(movie_audio_stream(frames).size(), groups * 2048) << c.frames;
    }
    forge::LoopedMovieDesign uneven;
    // Thirty frames are 48000 samples, or about 26.8 groups, so a cycle of 30 would not end where
    // a group ends, as 28 and 56 do.
    uneven.cycle_frames = 30;
    EXPECT_THROW(forge::forge_looped_movie(uneven), std::invalid_argument);
}

TEST(Sd3Container, AnEmptyFrameHoldsNoSubchunk) {
    Sd3Movie movie;
    movie.frames.push_back(frame_with({}));
    std::vector<MovieFrame> frames = parse_movie(forge::write_sd3(movie));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].empty());
}

TEST(Sd3Container, AcceptsTheLargestFrameCount) {
    Sd3Movie movie;
    // The limit itself is allowed. Frames made by resize have no subchunks, so the file stays
    // small for so many.
    movie.frames.resize(max_movie_frames);
    EXPECT_EQ(parse_movie(forge::write_sd3(movie)).size(), max_movie_frames);
}

TEST(Sd3Container, RefusesEveryStructuralFault) {
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* message;
    };
    // Wraps a change to the bytes into a maker of files. Each call starts from a newly written
    // movie, so damage from one case does not reach another; the change is captured by value
    // because the maker lives on after this call.
    auto damaged = [](std::function<void(Bytes&)> damage) {
        return [damage] {
            Bytes file = forge::write_sd3(two_frame_movie());
            damage(file);
            return file;
        };
    };
    auto movie_of = [](std::vector<Sd3Frame> frames) {
        return [frames] {
            Sd3Movie movie;
            movie.frames = frames;
            return forge::write_sd3(movie);
        };
    };
    // Offsets into two_frame_movie(): frame 0 envelope at 32, its VSF1 subchunk at 48, the ASC1 at 84.
    const std::vector<Case> cases = {
        {"47 bytes with the magic", damaged([](Bytes& f) { f.resize(47); }), "Unsupported SD3 movie"},
        {"wrong magic", damaged([](Bytes& f) { f[7] = '4'; }), "Unsupported SD3 movie"},
        {"frame count 0", damaged([](Bytes& f) { patch_u32(f, 8, 0); }), "Invalid movie frame count"},
        {"frame count 100000", damaged([](Bytes& f) { patch_u32(f, 8, 100000); }), "Invalid movie frame count"},
        {"envelope tag", damaged([](Bytes& f) { f[35] = '2'; }), "Invalid movie frame envelope"},
        {"envelope size copy", damaged([](Bytes& f) { f[40] ^= 1; }), "Invalid movie frame envelope"},
        {"envelope reserved", damaged([](Bytes& f) { f[47] = 1; }), "Invalid movie frame envelope"},
        {"frame past the end", damaged([](Bytes& f) {
             // Both copies of the size are changed. With one alone the envelope check would refuse
             // the file first, and the test would not reach the check for the end of the file.
             patch_u32(f, 36, 10000);
             patch_u32(f, 40, 10000);
         }),
         "Truncated movie frame"},
        {"unknown tag", damaged([](Bytes& f) { f[48] = 'X'; }), "Invalid movie subchunk"},
        {"data above stored size", damaged([](Bytes& f) { patch_u32(f, 56, 21); }), "Invalid movie subchunk"},
        {"subchunk reserved", damaged([](Bytes& f) { f[60] = 1; }), "Invalid movie subchunk"},
        {"padded ASC1", movie_of({frame_with({{"ASC1", Bytes(8), 4}})}), "Invalid movie subchunk"},
        {"padded VSF2", movie_of({frame_with({{"VSF2", Bytes(8), 4}})}), "Invalid movie subchunk"},
        {"subchunk past its frame", damaged([](Bytes& f) { patch_u32(f, 52, 60), patch_u32(f, 56, 17); }),
         "Movie subchunk exceeds its frame"},
        {"nonzero third padding byte", damaged([](Bytes& f) { f[48 + 16 + 17 + 2] = 1; }), "Nonzero movie padding"},
        {"tag twice", movie_of({frame_with({{"ASC1", Bytes(4), 0}, {"ASC1", Bytes(4), 0}})}),
         "Duplicate movie subchunk"},
        {"byte after the terminator", damaged([](Bytes& f) { f.push_back(0); }), "Missing movie terminator"},
        {"terminator's last byte 1", damaged([](Bytes& f) { f.back() = 1; }), "Missing movie terminator"},
        {"terminator tag", damaged([](Bytes& f) { f[f.size() - 16] = 'X'; }), "Missing movie terminator"},
        {"terminator cut short", damaged([](Bytes& f) { f.pop_back(); }), "Missing movie terminator"},
        {"fewer frames than counted: the terminator is read as an envelope",
         damaged([](Bytes& f) { patch_u32(f, 8, 3); }), "Invalid movie frame envelope"},
        {"subchunk header in the last bytes of the file",
         [] {
             Bytes file = forge::write_sd3(Sd3Movie{64, 48, 30, 48000, 2, std::nullopt, {frame_with({})}});
             // The only frame claims the terminator's 16 bytes minus one, so its subchunk header runs off the file.
             patch_u32(file, 36, 12);
             patch_u32(file, 40, 12);
             // The frame's contents now end at 32 + 16 + 12 = 60, exactly the end of the file, so
             // the frame itself fits. Its subchunk header needs 16 bytes from 48 on and would end
             // at 64.
             file.resize(32 + 16 + 12);
             return file;
         },
         "Source data extent is out of bounds"},
    };
    for (const Case& c : cases) {
        Bytes file = c.make();
        // The exact message shows that the intended check refused the file. In "subchunk past its
        // frame", for instance, a stored size of 60 plus the 16-byte header makes 76 bytes in a
        // frame that holds 60.
        EXPECT_EQ(setup_error_message([&] { parse_movie(file); }), c.message) << c.what;
    }
}

MovieHeader header_of(std::uint32_t width, std::uint32_t height, std::uint32_t rate, std::uint32_t sample_rate,
                      std::uint32_t channels) {
    return MovieHeader{1, width, height, rate, sample_rate, channels};
}

TEST(Sd3Container, LayoutAcceptsOnlySupportedHeaders) {
    std::vector<MovieFrame> frames(1);
    struct Case {
        MovieHeader header;
        bool supported;
    };
    const std::vector<Case> cases = {
        {header_of(640, 448, 30, 48000, 2), true},  {header_of(16, 16, 30, 0, 0), true},
        {header_of(656, 448, 30, 48000, 2), false}, {header_of(640, 240 + 8, 30, 48000, 2), false},
        {header_of(640, 464, 30, 48000, 2), false}, {header_of(0, 448, 30, 48000, 2), false},
        {header_of(632, 448, 30, 48000, 2), false}, {header_of(640, 448, 25, 48000, 2), false},
        {header_of(640, 448, 30, 44100, 2), false}, {header_of(640, 448, 30, 48000, 1), false},
        {header_of(640, 448, 30, 0, 2), false},     {header_of(640, 448, 30, 48000, 0), false},
    };
    for (const Case& c : cases) {
        // The refused sizes fail for different reasons: 656 and 464 are multiples of 16 but larger
        // than the accepted 640 and 448, while 632 and 248 are smaller but no multiples of 16. For
        // sound, 48000 with 2 and 0 with 0 pass; a half-silent pair such as 0 with 2 does not.
        std::string result = setup_error_message([&] { check_movie_layout(c.header, frames); });
        EXPECT_EQ(result, c.supported ? "(no SetupError)" : "Unsupported movie dimensions or audio")
            << c.header.width << "x" << c.header.height << " " << c.header.frame_rate << " fps " << c.header.sample_rate
            << " Hz " << c.header.channels;
    }
}

TEST(Sd3Container, LayoutKeepsPicturesBeforeTheTail) {
    // Frames hold views, so these bytes must outlive the frames made from them.
    Bytes picture(4), audio_a = {1, 2}, audio_b = {3};
    MovieFrame with_picture = {{"VSF2", picture}};
    MovieFrame both_pictures = {{"VSF1", picture}, {"VSF2", picture}};
    MovieFrame audio_only = {{"ASC1", audio_b}};
    MovieFrame picture_and_audio = {{"VSF1", picture}, {"ASC1", audio_a}};
    MovieHeader header = header_of(64, 48, 30, 48000, 2);

    std::vector<MovieFrame> good = {picture_and_audio, with_picture, audio_only, MovieFrame{}};
    check_movie_layout(header, good);
    EXPECT_EQ(count_video_frames(good), 2u);
    // The sound of frames 0 and 2 is joined in frame order; frames without sound add nothing.
    EXPECT_EQ(movie_audio_stream(good), (Bytes{1, 2, 3}));

    EXPECT_EQ(setup_error_message([&] {
                  check_movie_layout(header, {with_picture, both_pictures});
              }),
              "Multiple pictures in a movie frame");
    EXPECT_EQ(setup_error_message([&] {
                  // An empty frame starts the tail just as one with sound does, so the picture in
                  // frame 3 comes too late even though no sound stands before it.
                  check_movie_layout(header, {with_picture, with_picture, MovieFrame{}, with_picture});
              }),
              "Picture after audio-only tail");
    EXPECT_EQ(setup_error_message([&] {
                  check_movie_layout(header, {audio_only, with_picture});
              }),
              "Picture after audio-only tail");
}

}  // namespace
}  // namespace tessavon::setup
