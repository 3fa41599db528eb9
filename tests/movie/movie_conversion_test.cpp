// convert_movie writes an MP4 that ffprobe reads as intended, and the three text files byte for byte.
#include "movie/movie_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/files.h"
#include "core/sha256.h"
#include "disc/disc.h"
#include "disc/disc_fixture.h"
#include "forge/game_archive_writer.h"
#include "forge/sd3_writer.h"
#include "movie/movie_audio.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tessavon::setup {
namespace {

using testing::setup_error_message;
using testing::TemporaryFolder;

// The command goes through the shell, and only its standard output is collected. When popen fails
// the result is an empty string, and the exit status from pclose is dropped, so a command that
// fails shows up as empty or short output.
std::string run_command(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Counting frames makes ffprobe decode the whole file, which is what fills nb_read_frames. The
// single quotes keep the shell from splitting a path at its spaces.
Json probe(const std::filesystem::path& mp4) {
    return parse_json(
        run_command("ffprobe -v error -count_frames -show_streams -show_format -of json '" + mp4.string() + "'"));
}

std::string picture_types(const std::filesystem::path& mp4) {
    return run_command("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + mp4.string() +
                       "'");
}

// The names of the top-level MP4 boxes, in file order.
std::vector<std::string> top_level_boxes(const Bytes& file) {
    // A box starts with a four-byte big-endian size and a four-byte name. The size counts that
    // header too, so adding it to the offset lands on the next box: a box of size 32 at offset 0
    // puts the next one at 32.
    std::vector<std::string> names;
    std::uint64_t offset = 0;
    while (offset + 8 <= file.size()) {
        std::uint64_t size = std::uint64_t{read_u8(file, offset)} << 24 |
                             std::uint64_t{read_u8(file, offset + 1)} << 16 |
                             std::uint64_t{read_u8(file, offset + 2)} << 8 | read_u8(file, offset + 3);
        names.push_back(fixed_string(file, offset + 4, 4));
        // Size 0 means that the box runs to the end of the file, and size 1 that a 64-bit size
        // follows the name. Either ends the walk, after the name is recorded; going on with 0
        // would read the same box for ever.
        if (size < 8) break;
        offset += size;
    }
    return names;
}

// Each test gets a folder of its own, and the movies go into its "movies" subfolder. The fixture
// does not create that subfolder, so the converter has to, and a test can tell by its absence that
// nothing was written.
class MovieConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

    forge::ForgedMovie forge(forge::ForgedMovieDesign design) { return forge::forge_movie(design); }

    void convert(const forge::ForgedMovie& movie, const std::string& label = "/archive/movie/intro.sd3",
                 const std::string& name = "intro") {
        convert_movie_source(movie.sd3, label, folder_.path() / "movies", name);
    }

    std::filesystem::path out(const std::string& file) const { return folder_.path() / "movies" / file; }
    std::string text(const std::string& file) const { return std::string(as_text(read_file(out(file)))); }

    TemporaryFolder folder_;
};

forge::ForgedMovieDesign small_spec() {
    forge::ForgedMovieDesign design;
    // Three pictures and two frames with sound only give a timeline of five frames. At 48000 / 30
    // = 1600 samples a frame that is 8000 samples; four groups hold just 7168, so a fifth is
    // needed and the sound becomes 5 * 1792 = 8960 samples long.
    design.scene = {64, 48, 11, 0, 0};
    design.pictures = 3;
    design.tail_frames = 2;
    return design;
}

TEST_F(MovieConversion, WritesH264HighAndAacStereoWithTheIndexFirst) {
    forge::ForgedMovie movie = forge(small_spec());
    convert(movie);

    Json probed = probe(out("intro.mp4"));
    ASSERT_EQ(probed.at("streams").size(), 2u);
    const Json& video = probed["streams"][0];
    EXPECT_EQ(video.at("codec_name"), "h264");
    EXPECT_EQ(video.at("profile"), "High");
    EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(video.at("width"), 64);
    EXPECT_EQ(video.at("height"), 48);
    EXPECT_EQ(video.at("r_frame_rate"), "30/1");
    EXPECT_EQ(video.at("avg_frame_rate"), "30/1");
    EXPECT_EQ(video.at("has_b_frames"), 0);
    EXPECT_EQ(video.at("nb_read_frames"), "3");
    const Json& audio = probed["streams"][1];
    EXPECT_EQ(audio.at("codec_name"), "aac");
    EXPECT_EQ(audio.at("sample_rate"), "48000");
    EXPECT_EQ(audio.at("channels"), 2);
    EXPECT_EQ(picture_types(out("intro.mp4")).find('B'), std::string::npos);

    std::vector<std::string> boxes = top_level_boxes(read_file(out("intro.mp4")));
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both must be found before their order means anything: a missing "mdat" would be the end
    // iterator, and the comparison below would then hold by itself.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
}

TEST_F(MovieConversion, WritesTheDescriptorApertureAndMetadataExactly) {
    forge::ForgedMovie movie = forge(small_spec());
    convert(movie);

    // Five frames of sound make 8000 samples, stored in 5 groups of 1792: the tail's sound is all kept.
    EXPECT_EQ(movie.audio_stream.size(), 5u * 2048u);
    EXPECT_EQ(text("intro.txt"), "tessavon-movie-5\n64 48 30 5 3 48000 2 8960 1024\n");
    EXPECT_EQ(text("intro.aperture"), "tessavon-aperture-1\n64 48 0 0 64 48\n");

    Json metadata = read_json_file(out("intro.json"));
    std::string pcm_sha256 = sha256_hex(decode_movie_audio(movie.audio_stream));
    std::string expected =
        "{\n"
        "  \"version\": 4,\n"
        "  \"source\": \"/archive/movie/intro.sd3\",\n"
        "  \"sha256\": \"" +
        sha256_hex(movie.sd3) +
        "\",\n"
        "  \"converter\": \"" +
        movie_converter_text(MovieVideoEncoder::x264) +
        "\",\n"
        "  \"video\": \"" +
        movie_video_text(MovieVideoEncoder::x264) +
        "\",\n"
        "  \"audio\": \"AAC 320 kbit/s stereo, 48 kHz\",\n"
        "  \"width\": 64,\n"
        "  \"height\": 48,\n"
        "  \"timeline_frames\": 5,\n"
        "  \"video_frames\": 3,\n"
        "  \"audio_samples\": 8960,\n"
        "  \"audio_priming_samples\": 1024,\n"
        "  \"media_bytes\": " +
        std::to_string(std::filesystem::file_size(out("intro.mp4"))) +
        ",\n"
        "  \"media_sha256\": \"" +
        hash_file(out("intro.mp4")) +
        "\",\n"
        "  \"source_rgb24_sha256\": \"" +
        metadata.at("source_rgb24_sha256").get<std::string>() +
        "\",\n"
        "  \"source_pcm16_sha256\": \"" +
        pcm_sha256 +
        "\"\n"
        "}\n";
    // The picture digest is copied from the metadata into the expected text, so this comparison
    // fixes the layout and the other values but not that one. The two checks that follow cover it:
    // a SHA-256 is 64 hex digits, and the digest of no input would mean that no picture was
    // hashed.
    EXPECT_EQ(text("intro.json"), expected);
    EXPECT_EQ(metadata.at("source_rgb24_sha256").get<std::string>().size(), 64u);
    EXPECT_NE(metadata.at("source_rgb24_sha256"), sha256_hex({}));
}

TEST_F(MovieConversion, SourceDigestsAreTheSameOnTwoRuns) {
    forge::ForgedMovieDesign design = small_spec();
    design.encoding.intra_matrix = std::array<std::uint8_t, 64>{};
    design.encoding.intra_matrix->fill(12);
    design.matrix_from_picture = 1;
    forge::ForgedMovie movie = forge(design);
    convert(movie, "a", "first");
    convert(movie, "a", "second");
    Json first = read_json_file(out("first.json"));
    Json second = read_json_file(out("second.json"));
    for (const char* key : {"sha256", "source_rgb24_sha256", "source_pcm16_sha256", "audio_samples"}) {
        EXPECT_EQ(first.at(key), second.at(key)) << key;
    }
    EXPECT_EQ(text("first.txt"), text("second.txt"));

    // Another picture gives another picture digest, the same sound the same sound digest.
    forge::ForgedMovieDesign other = design;
    // A digest that ignored its input would pass the checks above. With only the seed changed it
    // has to differ.
    other.scene.seed = 12;
    forge::ForgedMovie changed = forge(other);
    changed.audio_stream = movie.audio_stream;
    convert(changed, "a", "third");
    Json third = read_json_file(out("third.json"));
    EXPECT_NE(third.at("source_rgb24_sha256"), first.at("source_rgb24_sha256"));
}

// The header declares no sound, so the MP4 has a video track alone, and sample rate, channels,
// samples and priming are all 0. The tail still counts: 5 timeline frames against 3 pictures. The
// PCM digest is that of empty input rather than a missing value.
TEST_F(MovieConversion, ASilentMovieHasOneTrackAndZerosForSound) {
    forge::ForgedMovieDesign design = small_spec();
    design.audio = false;
    design.form = forge::PictureForm::vsf1;
    convert(forge(design), "/archive/movie/pack.a", "quiet");

    Json probed = probe(out("quiet.mp4"));
    ASSERT_EQ(probed.at("streams").size(), 1u);
    EXPECT_EQ(probed["streams"][0].at("codec_type"), "video");
    EXPECT_EQ(probed["streams"][0].at("nb_read_frames"), "3");
    EXPECT_EQ(text("quiet.txt"), "tessavon-movie-5\n64 48 30 5 3 0 0 0 0\n");
    Json metadata = read_json_file(out("quiet.json"));
    EXPECT_EQ(metadata.at("audio"), "none");
    EXPECT_EQ(metadata.at("audio_priming_samples"), 0);
    EXPECT_EQ(metadata.at("audio_samples"), 0);
    EXPECT_EQ(metadata.at("source_pcm16_sha256"), sha256_hex({}));
}

TEST_F(MovieConversion, ALetterboxedMovieGetsItsAperture) {
    forge::ForgedMovieDesign design;
    design.scene = {640, 448, 4, 60, 64};
    design.pictures = 2;
    design.tail_frames = 0;
    design.audio = false;
    convert(forge(design), "m", "wide");
    // The window starts at row 58 and is 332 rows high, so it leaves out 58 rows above and 448 -
    // 58 - 332 = 58 below, although the scene is built with the unequal values 60 and 64. The full
    // width is kept.
    EXPECT_EQ(text("wide.aperture"), "tessavon-aperture-1\n640 448 0 58 640 332\n");
}

// A relative folder whose name looks like a media protocol ("pipe:1" would be standard output) is still a folder.
TEST_F(MovieConversion, WritesIntoRelativeFoldersNamedLikeProtocols) {
    forge::ForgedMovieDesign design = small_spec();
    design.pictures = 1;
    design.tail_frames = 0;
    // The current folder belongs to the whole process. It is put back before the first check, and
    // setup_error_message turns a SetupError into text, so a refused conversion does not skip that
    // step and leave later tests in the wrong folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    std::string message = setup_error_message([&] { convert_movie_source(forge(design).sd3, "s", "pipe:1", "odd"); });
    std::filesystem::current_path(previous);
    EXPECT_EQ(message, "(no SetupError)");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / "pipe:1" / "odd.mp4"));
    EXPECT_EQ(read_json_file(folder_.path() / "pipe:1" / "odd.json").at("media_bytes"),
              std::filesystem::file_size(folder_.path() / "pipe:1" / "odd.mp4"));
}

TEST_F(MovieConversion, RefusesBadSoundBeforeWritingAnything) {
    struct Case {
        const char* what;
        std::uint32_t channels;
        std::size_t audio_bytes;
        const char* message;
    };
    // Sound comes in groups of 2048 bytes. The 100-byte case breaks both rules, sound under a
    // silent header and an incomplete group, and the expected message shows that the group check
    // comes first. 2048 + 16 is one group and a piece of another.
    const std::vector<Case> cases = {
        {"sound in a silent movie", 0, 2048, "Audio in silent movie"},
        {"partial group in a silent movie", 0, 100, "Incomplete movie audio group"},
        {"partial group", 2, 2048 + 16, "Incomplete movie audio group"},
    };
    for (const Case& c : cases) {
        forge::Sd3Movie sd3;
        sd3.sample_rate = c.channels ? 48000 : 0;
        sd3.channels = c.channels;
        Bytes picture = forge::encode_vsf2_picture(forge::make_scene_picture({64, 48, 1, 0, 0}, 0));
        sd3.frames.push_back({{{"VSF2", picture, 0}, {"ASC1", Bytes(c.audio_bytes), 0}}});
        Bytes file = forge::write_sd3(sd3);
        EXPECT_EQ(setup_error_message([&] { convert_movie_source(file, "s", folder_.path() / "movies", "bad"); }),
                  c.message)
            << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder_.path() / "movies")) << c.what;
    }
}

TEST_F(MovieConversion, APictureThatFailsToDecodeEndsTheConversion) {
    // Picture 0 fails before any picture has been decoded, picture 2 after two good ones. The
    // error must be the same, and no metadata may be left behind in either case.
    for (std::size_t broken : {0u, 2u}) {
        forge::Sd3Movie sd3;
        sd3.sample_rate = 0;
        sd3.channels = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            Bytes picture = forge::encode_vsf2_picture(forge::make_scene_picture({64, 48, 1, 0, 0}, i), {}, {false, 4});
            // The last byte of the encoded picture is padding, so changing it leaves the picture
            // data whole and breaks just the rule that padding is zero.
            if (i == broken) picture.back() = 7;
            sd3.frames.push_back({{{"VSF2", picture, 0}}});
        }
        Bytes file = forge::write_sd3(sd3);
        std::string name = "broken" + std::to_string(broken);
        EXPECT_EQ(setup_error_message([&] { convert_movie_source(file, "s", folder_.path() / "movies", name); }),
                  "Nonzero picture padding")
            << broken;
        EXPECT_FALSE(std::filesystem::exists(out(name + ".json"))) << broken;
    }
}

// The MP4 muxer leaves out a track without samples, so the scan finds no video track at all.
TEST_F(MovieConversion, AMovieWithoutPicturesFailsAtTheApertureScan) {
    forge::ForgedMovieDesign design = small_spec();
    design.pictures = 0;
    std::string message = setup_error_message([&] { convert(forge(design)); });
    EXPECT_EQ(message.rfind("Find video track: ", 0), 0u) << message;
    // The MP4 was written under its partial name; a failed conversion takes it away again.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "movies"));
}

TEST_F(MovieConversion, ReadsTheMovieFromTheDiscAsAFileOrAnArchiveMember) {
    forge::ForgedMovieDesign design = small_spec();
    design.pictures = 1;
    design.tail_frames = 0;
    forge::ForgedMovie movie = forge(design);
    Bytes archive = forge::make_game_archive({{"OPEN.SD3", movie.sd3}, {"README", Bytes{1, 2, 3}}});
    testing::DiscParts parts =
        testing::disc_parts({{"/archive/movie/solo.sd3", movie.sd3}, {"/archive/movie/pack.a", archive}});
    std::filesystem::path iso = parts.write(folder_);
    Disc disc(iso, parts.digest());

    // An empty member name means that the disc file is itself the movie. With a member name the
    // file is read as an archive, the source is written as path:member, and the SHA-256 covers the
    // member's bytes and not the archive's.
    convert_movie(disc, folder_.path() / "movies", "solo", "/archive/movie/solo.sd3", "");
    EXPECT_EQ(read_json_file(out("solo.json")).at("source"), "/archive/movie/solo.sd3");
    convert_movie(disc, folder_.path() / "movies", "packed", "/archive/movie/pack.a", "OPEN.SD3");
    Json packed = read_json_file(out("packed.json"));
    EXPECT_EQ(packed.at("source"), "/archive/movie/pack.a:OPEN.SD3");
    EXPECT_EQ(packed.at("sha256"), sha256_hex(movie.sd3));

    EXPECT_EQ(setup_error_message([&] {
                  convert_movie(disc, folder_.path() / "movies", "gone", "/archive/movie/pack.a", "CLOSE.SD3");
              }),
              "Movie member is missing");
    EXPECT_EQ(setup_error_message(
                  [&] { convert_movie(disc, folder_.path() / "movies", "broken", "/archive/movie/pack.a", "README"); }),
              "Unsupported SD3 movie");
}

TEST(MovieDescriptor, NumbersFollowTheSignatureLine) {
    // The inner braces are the movie header, frame count first; timeline frames, pictures and
    // samples follow. The priming of 1024 is not given here: the text adds it when the header
    // declares sound, even with 0 samples, and writes 0 for a silent movie.
    MovieSummary stereo{{3, 640, 448, 30, 48000, 2}, 3, 2, 1792};
    EXPECT_EQ(movie_descriptor_text(stereo), "tessavon-movie-5\n640 448 30 3 2 48000 2 1792 1024\n");
    // A stereo header without sound data still names the sound it declares.
    MovieSummary declared{{1, 32, 16, 30, 48000, 2}, 1, 1, 0};
    EXPECT_EQ(movie_descriptor_text(declared), "tessavon-movie-5\n32 16 30 1 1 48000 2 0 1024\n");
    MovieSummary silent{{4, 32, 16, 30, 0, 0}, 4, 4, 0};
    EXPECT_EQ(movie_descriptor_text(silent), "tessavon-movie-5\n32 16 30 4 4 0 0 0 0\n");
}

}  // namespace
}  // namespace tessavon::setup
