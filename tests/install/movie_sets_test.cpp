// Movie sets: when a converted set is complete, and how the real tessavon-setup reuses, links and refuses sets.
#include "install/movie_sets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/sha256.h"
#include "disc/disc.h"
#include "forge/movie_picture_source.h"
#include "forge/sd3_writer.h"
#include "install/destination.h"
#include "install/movie_stage.h"
#include "movie/movie_conversion.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/forged_movie.h"
#include "support/installation_room.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// The form movie_source_label gives for a member of a game archive: archive path, colon, member
// name.
const std::string clip_label = "/archive/movie/clips.a:CLIP.SD3";

Bytes forged_movie(bool audio) {
    forge::ForgedMovieDesign design;
    design.scene.seed = 11;
    design.pictures = 2;
    design.tail_frames = 1;
    design.audio = audio;
    return forge::forge_movie(design).sd3;
}

fs::path movies_of(const fs::path& root) {
    return movies_folder(root);
}

// Reads, edits and writes back the whole object, so the file stays well-formed JSON and a test
// reaches the check of the edited key instead of the parser.
void edit_metadata(const fs::path& movies, const std::function<void(Json&)>& edit) {
    Json metadata = read_json_file(movies / "clip.json");
    edit(metadata);
    write_file(movies / "clip.json", to_json_text(metadata));
}

// Inverts the lowest bit of one byte and keeps the file's length. Opening for both reading and
// writing leaves the content in place, and the second seek is needed because get() has moved the
// position on. The offset must lie inside the file: past the end, get() fails the stream and
// nothing is written.
void flip_byte(const fs::path& file, std::uintmax_t offset) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(static_cast<std::streamoff>(offset));
    const char byte = static_cast<char>(stream.get());
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.put(static_cast<char>(byte ^ 0x01));
}

// One set converted in this process by the real movie converter, copied afresh for every test.
class MovieSetCompleteTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The source bytes are kept beside the set because
    // complete() needs their digest.
    static void SetUpTestSuite() {
        made_ = new ScratchFolder;
        source_ = new Bytes(forged_movie(true));
        convert_movie_source(*source_, clip_label, movies_of(made_->path()), "clip");
    }
    static void TearDownTestSuite() {
        delete made_;
        delete source_;
    }

    // Copies the converted set into root0, root1 and so on, so a test can damage its copy, or
    // several in turn, without touching the set the other tests start from.
    fs::path fresh_root() {
        const fs::path root = scratch_ / ("root" + std::to_string(copies_++));
        fs::copy(made_->path(), root, fs::copy_options::recursive);
        return root;
    }

    // Asks with the digest and label the set was made with, so a false answer comes from the files
    // under `root`.
    bool complete(const fs::path& root) const {
        return movie_set_complete(root, "clip", sha256_hex(*source_), clip_label);
    }

    static ScratchFolder* made_;
    static Bytes* source_;
    ScratchFolder scratch_;
    int copies_ = 0;
};

ScratchFolder* MovieSetCompleteTest::made_ = nullptr;
Bytes* MovieSetCompleteTest::source_ = nullptr;

TEST_F(MovieSetCompleteTest, TheConvertersSetIsCompleteForItsSourceOnly) {
    const fs::path root = fresh_root();
    EXPECT_TRUE(complete(root));
    // This and the next four calls each change one argument of the call that succeeds: digest,
    // label, name, then the root. An empty or missing root must answer false, not throw.
    EXPECT_FALSE(movie_set_complete(root, "clip", std::string(64, '0'), clip_label));
    EXPECT_FALSE(movie_set_complete(root, "clip", sha256_hex(*source_), "/archive/movie/clips.a:OTHER.SD3"));
    EXPECT_FALSE(movie_set_complete(root, "other", sha256_hex(*source_), clip_label));
    EXPECT_FALSE(movie_set_complete({}, "clip", sha256_hex(*source_), clip_label));
    EXPECT_FALSE(movie_set_complete(scratch_ / "missing", "clip", sha256_hex(*source_), clip_label));
}

TEST_F(MovieSetCompleteTest, EveryDamageMakesTheSetIncompleteInsteadOfFailing) {
    // `apply` receives the movies folder inside the copied root, not the root itself.
    struct Damage {
        const char* what;
        std::function<void(const fs::path&)> apply;
    };
    // Each entry spoils one thing in a set that is otherwise complete. Where a folder takes a
    // file's place, the file is removed first, since a folder cannot be created over it.
    const Damage damages[] = {
        {"metadata missing", [](const fs::path& m) { fs::remove(m / "clip.json"); }},
        {"metadata a folder",
         [](const fs::path& m) { fs::remove(m / "clip.json"), fs::create_directory(m / "clip.json"); }},
        {"metadata malformed",
         [](const fs::path& m) { write_file(m / "clip.json", std::string_view("{\"version\": 4,")); }},
        {"metadata not an object", [](const fs::path& m) { write_file(m / "clip.json", std::string_view("[4]\n")); }},
        {"version 3", [](const fs::path& m) { edit_metadata(m, [](Json& j) { j["version"] = 3; }); }},
        {"source label as a number", [](const fs::path& m) { edit_metadata(m, [](Json& j) { j["source"] = 7; }); }},
        {"frame count as text", [](const fs::path& m) { edit_metadata(m, [](Json& j) { j["video_frames"] = "2"; }); }},
        {"no priming key",
         [](const fs::path& m) { edit_metadata(m, [](Json& j) { j.erase("audio_priming_samples"); }); }},
        {"no media digest", [](const fs::path& m) { edit_metadata(m, [](Json& j) { j.erase("media_sha256"); }); }},
        {"media size listed wrong",
         [](const fs::path& m) {
             // The media file stays as it is; only the size listed for it is one too high.
             edit_metadata(m, [](Json& j) { j["media_bytes"] = j.at("media_bytes").get<std::uint64_t>() + 1; });
         }},
        {"media missing", [](const fs::path& m) { fs::remove(m / "clip.mp4"); }},
        {"media one byte changed",
         [](const fs::path& m) { flip_byte(m / "clip.mp4", fs::file_size(m / "clip.mp4") / 2); }},
        {"media one byte longer", [](const fs::path& m) { std::ofstream(m / "clip.mp4", std::ios::app) << 'x'; }},
        {"descriptor one byte changed", [](const fs::path& m) { flip_byte(m / "clip.txt", 20); }},
        {"descriptor without its last line feed",
         [](const fs::path& m) {
             std::string text = file_text(m / "clip.txt");
             text.pop_back();
             write_file(m / "clip.txt", text);
         }},
        {"descriptor missing", [](const fs::path& m) { fs::remove(m / "clip.txt"); }},
        {"aperture missing", [](const fs::path& m) { fs::remove(m / "clip.aperture"); }},
        {"aperture a folder",
         [](const fs::path& m) { fs::remove(m / "clip.aperture"), fs::create_directory(m / "clip.aperture"); }},
    };
    for (const Damage& damage : damages) {
        // A new copy for each entry, so that damages do not add up and hide a check that no longer
        // works.
        const fs::path root = fresh_root();
        damage.apply(movies_of(root));
        // An exception would fail the test as well: a damaged set must count as one to convert
        // again, not stop the installation.
        EXPECT_FALSE(complete(root)) << damage.what;
    }
}

TEST_F(MovieSetCompleteTest, MetadataWithoutPictureSizeIsCheckedAgainst640By448) {
    const fs::path root = fresh_root();
    const fs::path movies = movies_of(root);
    // The clip is really 64 x 48. With both keys gone the expected descriptor says 640 448, which
    // the untouched text does not match; once the text is changed to those numbers, the same set
    // is complete.
    edit_metadata(movies, [](Json& j) { j.erase("width"), j.erase("height"); });
    EXPECT_FALSE(complete(root));
    std::string text = file_text(movies / "clip.txt");
    // The size as it stands in the descriptor, with the space behind it, so that the replacement
    // keeps the fields apart.
    const std::string size = "64 48 ";
    ASSERT_NE(text.find(size), std::string::npos) << text;
    text.replace(text.find(size), size.size(), "640 448 ");
    write_file(movies / "clip.txt", text);
    EXPECT_TRUE(complete(root));
}

// The worker writes the audio numbers from the header's channels, so a stereo header over no audio data gives
// 48000 2 0 1024; such a set must count as complete like any other, or every installation converts it again.
TEST(MovieSetAudio, EverySoundLayoutTheWorkerWritesIsRecognisedAsComplete) {
    struct Case {
        const char* what;
        Bytes source;
        std::string audio_numbers;
    };
    // The fragments are parts of the descriptor's text. Those with a line feed pin its last
    // numbers; the first pins only rate and channels.
    const Case cases[] = {
        {"stereo sound", forged_movie(true), " 48000 2 "},
        {"silent header", forged_movie(false), " 0 0 0 0\n"},
        {"stereo header without audio data", stereo_header_without_audio_data(12), " 48000 2 0 1024\n"},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        const fs::path root = scratch / c.what;
        convert_movie_source(c.source, clip_label, movies_of(root), "clip");
        const std::string text = file_text(movies_of(root) / "clip.txt");
        EXPECT_NE(text.find(c.audio_numbers), std::string::npos) << c.what << ": " << text;
        // The descriptor rebuilt from the metadata must equal the worker's text byte for byte. If
        // one side's format changed alone, finished sets would be converted again.
        EXPECT_EQ(expected_movie_descriptor(read_json_file(movies_of(root) / "clip.json")), text) << c.what;
        EXPECT_TRUE(movie_set_complete(root, "clip", sha256_hex(c.source), clip_label)) << c.what;
    }
}

TEST(MovieSourceLabel, OnlyAGameArchiveAddsTheMemberName) {
    // Only a last extension of exactly ".a" in lower case adds the member. The label is compared
    // with the one stored in a set's metadata, so another form would make existing sets
    // incomplete.
    EXPECT_EQ(movie_source_label("/archive/movie/events.a", "EVENT01.SD3"), "/archive/movie/events.a:EVENT01.SD3");
    EXPECT_EQ(movie_source_label("/archive/movie/opening.sd3", "opening.sd3"), "/archive/movie/opening.sd3");
    EXPECT_EQ(movie_source_label("/archive/movie/EVENTS.A", "EVENT01.SD3"), "/archive/movie/EVENTS.A");
    EXPECT_EQ(movie_source_label("/archive/movie/events.a.sd3", "x"), "/archive/movie/events.a.sd3");
}

TEST(MovieWorkerCount, AQuarterOfTheProcessorsFromOneToThreeAndNoMoreThanTheJobs) {
    struct Case {
        unsigned processors;
        std::size_t jobs;
        unsigned workers;
    };
    // Processors divided by four and rounded down, held between 1 and 3, then limited by the jobs:
    // 11 give 2, 64 would give 16 but stop at 3, and 12 with two jobs give 2. A count of 0, which
    // the standard library reports when it does not know, still gives one worker; no jobs give
    // none.
    const Case cases[] = {{0, 4, 1},  {1, 4, 1},  {7, 4, 1},  {8, 4, 2},  {11, 4, 2},
                          {12, 4, 3}, {64, 9, 3}, {12, 2, 2}, {16, 1, 1}, {8, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(movie_worker_count(c.processors, c.jobs), c.workers) << c.processors << " processors, " << c.jobs;
    }
}

TEST(MovieWorkerCount, ASoftwareEncoderGetsThreeWorkersPerFourProcessorsUpToEightAndNoMoreThanTheJobs) {
    struct Case {
        unsigned processors;
        std::size_t jobs;
        unsigned workers;
    };
    // Three quarters of the processors rounded up, held between 1 and 8, then limited by the jobs:
    // 6 give 4.5 and so 5, 9 give 6.75 and so 7, 64 would give 48 but stop at 8, and 8 with five
    // jobs give 5.
    const Case cases[] = {{0, 4, 1},   {1, 4, 1},   {2, 39, 2},  {3, 39, 3},  {4, 39, 3}, {6, 39, 5},
                          {8, 39, 6},  {9, 39, 7},  {10, 39, 8}, {64, 39, 8}, {8, 5, 5},  {8, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(software_movie_worker_count(c.processors, c.jobs), c.workers)
            << c.processors << " processors, " << c.jobs;
    }
}

// The real tessavon-setup installing the demo disc, whose recipe carries movies, from the command line.

class MovieInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        recipe_ = read_json_file(demo_folder / "recipe.json");
        for (const Json& record : recipe_.at("assets")) {
            const std::string path = record.at("path").get<std::string>();
            // The default of an empty string lets records without a conversion through the test as
            // non-movies instead of throwing.
            if (record.value("conversion", "").starts_with("movie-")) movie_paths_.push_back(path);
        }
        // A movie's files share one stem, so the set holds one name per movie where `movie_paths_`
        // holds one path per file.
        for (const std::string& path : movie_paths_) stems_.insert(fs::path(path).stem().string());
        ASSERT_FALSE(stems_.empty()) << "the demo disc carries movies";
        if (!testing_support::has_room_for_an_installation(scratch_.path()))
            GTEST_SKIP() << testing_support::no_room_for_an_installation;
    }

    // Runs an installation and returns its report.
    Json install(const fs::path& folder, const std::vector<std::string>& extra = {},
                 const fs::path& iso = demo_folder / "Tessavon.iso") {
        std::vector<std::string> options = {"--install",  "--iso",     iso.string(), "--destination", folder.string(),
                                            "--platform", "steamdeck", "--report",   report_.string()};
        options.insert(options.end(), extra.begin(), extra.end());
        const ChildRun run = run_child(setup_program, options, scratch_.path());
        // The report is read after a failed run too, so tests of refusals can look at its error
        // text.
        Json result = read_json_file(report_);
        // Exit code and report must agree in both directions; whether the run should have
        // succeeded is left to the caller.
        EXPECT_EQ(run.exit_code == 0, result.at("success").get<bool>()) << run.output;
        return result;
    }

    // The manifest's record of every movie asset matches the file that is installed.
    void expect_movies_recorded(const fs::path& folder) {
        const Json manifest = read_json_file(folder / "data/manifest.json");
        std::map<std::string, Json> listed;
        for (const Json& record : manifest.at("assets")) listed.emplace(record.at("path").get<std::string>(), record);
        for (const std::string& path : movie_paths_) {
            const fs::path file = folder / "data" / path;
            // Must come before the at() calls below, which throw on an unknown path. A failed
            // ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE(listed.contains(path)) << path;
            EXPECT_EQ(listed.at(path).at("bytes"), fs::file_size(file)) << path;
            EXPECT_EQ(listed.at(path).at("sha256"), hash_file(file)) << path;
        }
    }

    ScratchFolder scratch_;
    // Declared after `scratch_`, whose path it is built from.
    fs::path report_ = scratch_ / "report.json";
    Json recipe_;
    std::vector<std::string> movie_paths_;
    std::set<std::string> stems_;
};

TEST_F(MovieInstallTest, AFreshInstallationConvertsEveryMovieAndASecondConvertsNone) {
    const fs::path folder = scratch_ / "Tessavon";
    Json result = install(folder);
    ASSERT_EQ(result.at("success"), true) << result;
    // This number counts movies, while reused_assets counts files.
    EXPECT_EQ(result.at("converted_movies"), stems_.size());
    EXPECT_EQ(result.at("reused_assets"), 0);
    expect_movies_recorded(folder);
    for (const std::string& stem : stems_) {
        const Json metadata = read_json_file(folder / "data/media/movies" / (stem + ".json"));
        EXPECT_EQ(metadata.at("media_sha256"), hash_file(folder / "data/media/movies" / (stem + ".mp4"))) << stem;
    }
    // Links to the first files show that the second installation leaves them in place.
    const fs::path kept = scratch_ / "kept";
    // fs::equivalent compares the file itself, not its bytes, so a file rewritten with equal
    // content is noticed. The extra links also keep the first files alive, so that a new file
    // cannot take over their identity.
    fs::create_directory(kept);
    for (std::size_t i = 0; i < movie_paths_.size(); ++i)
        fs::create_hard_link(folder / "data" / movie_paths_[i], kept / std::to_string(i));

    result = install(folder);
    ASSERT_EQ(result.at("success"), true) << result;
    EXPECT_EQ(result.at("converted_movies"), 0);
    // Reinstalling into the same folder reuses every asset of the recipe, not just the movies.
    EXPECT_EQ(result.at("reused_assets"), recipe_.at("assets").size());
    for (std::size_t i = 0; i < movie_paths_.size(); ++i)
        EXPECT_TRUE(fs::equivalent(folder / "data" / movie_paths_[i], kept / std::to_string(i))) << movie_paths_[i];
    expect_movies_recorded(folder);
}

TEST_F(MovieInstallTest, ACacheOfAnEarlierInstallationGivesHardLinksAndConvertsNothing) {
    const fs::path first = scratch_ / "First";
    ASSERT_EQ(install(first).at("success"), true);
    const fs::path second = scratch_ / "Second";
    const Json result = install(second, {"--cache-data", (first / "data").string()});
    ASSERT_EQ(result.at("success"), true) << result;
    EXPECT_EQ(result.at("converted_movies"), 0);
    // Four files for each movie: in a new folder only the cached movie sets count as reused, not
    // the other assets.
    EXPECT_EQ(result.at("reused_assets"), 4 * stems_.size());
    for (const std::string& path : movie_paths_)
        EXPECT_TRUE(fs::equivalent(second / "data" / path, first / "data" / path)) << path;
    expect_movies_recorded(second);
}

TEST_F(MovieInstallTest, ACachedSetWhoseDescriptorDiffersInOneByteIsConvertedInstead) {
    const fs::path first = scratch_ / "First";
    ASSERT_EQ(install(first).at("success"), true);
    const fs::path cache = scratch_ / "cache";
    // fs::copy creates the last folder but not its parents. Without the recursive option it still
    // copies the files directly inside, which is all a set needs.
    fs::create_directories(cache / "media");
    fs::copy(first / "data/media/movies", cache / "media/movies");
    const std::string stem = *stems_.begin();
    // The cache holds copies and not links, so this leaves the first installation intact for the
    // comparison at the end.
    flip_byte(cache / "media/movies" / (stem + ".txt"), 17);

    const fs::path second = scratch_ / "Second";
    const Json result = install(second, {"--cache-data", cache.string()});
    ASSERT_EQ(result.at("success"), true) << result;
    EXPECT_EQ(result.at("converted_movies"), 1);
    // A set is taken whole or not at all: one wrong byte in the descriptor also discards the
    // media, metadata and aperture beside it. With four movies, one is converted and 12 files are
    // reused.
    EXPECT_EQ(result.at("reused_assets"), 4 * (stems_.size() - 1));
    for (const std::string& path : movie_paths_) {
        const bool converted = fs::path(path).stem() == stem;
        // Files of the converted movie must be new ones; the rest must be the cache's own files
        // under a second name.
        EXPECT_EQ(fs::equivalent(second / "data" / path, cache / path), !converted) << path;
    }
    EXPECT_EQ(file_text(second / "data/media/movies" / (stem + ".txt")),
              file_text(first / "data/media/movies" / (stem + ".txt")));
    expect_movies_recorded(second);
}

// Where the cache lies on another volume no link can be made: the set is copied, and the cache stays as it was.
TEST_F(MovieInstallTest, ACacheOnAnotherVolumeIsCopiedInsteadOfLinked) {
    const fs::path other_volume = "/dev/shm";
    // The random number keeps test runs at the same time from meeting on one name in this shared
    // folder.
    const fs::path probe = other_volume / ("tessavon-link-probe-" + std::to_string(std::random_device()()));
    put_file(scratch_ / "probe", "probe");
    std::error_code link_error;
    // Tries the very operation the test depends on. If the link succeeds, both folders share a
    // volume and the copying path would not be reached.
    fs::create_hard_link(scratch_ / "probe", probe, link_error);
    std::error_code ignored;
    fs::remove(probe, ignored);
    if (!link_error) GTEST_SKIP() << other_volume << " is on the same volume as the temporary folder";

    const fs::path first = scratch_ / "First";
    ASSERT_EQ(install(first).at("success"), true);
    // The cache lies outside `scratch_`, so it needs its own removal, which the destructor also
    // does when an ASSERT leaves the test early. It uses the overload without exceptions, because
    // one leaving a destructor would end the program.
    struct RemovedAtEnd {
        fs::path path;
        ~RemovedAtEnd() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cache{other_volume / ("tessavon-cache-" + std::to_string(std::random_device()()))};
    fs::create_directories(cache.path / "media");
    fs::copy(first / "data/media/movies", cache.path / "media/movies");
    const auto cached_before = snapshot_tree(cache.path);

    const fs::path second = scratch_ / "Second";
    const Json result = install(second, {"--cache-data", cache.path.string()});
    ASSERT_EQ(result.at("success"), true) << result;
    EXPECT_EQ(result.at("converted_movies"), 0);
    EXPECT_EQ(result.at("reused_assets"), 4 * stems_.size());
    for (const std::string& path : movie_paths_) {
        // The same bytes in a different file: a copy, not a link.
        EXPECT_FALSE(fs::equivalent(second / "data" / path, cache.path / path)) << path;
        EXPECT_EQ(file_text(second / "data" / path), file_text(cache.path / path)) << path;
    }
    expect_movies_recorded(second);
    EXPECT_EQ(snapshot_tree(cache.path), cached_before);
}

TEST_F(MovieInstallTest, AnEditedMovieFileStopsTheReinstallationUnchanged) {
    const fs::path folder = scratch_ / "Tessavon";
    ASSERT_EQ(install(folder).at("success"), true);
    const std::string edited = movie_paths_.back();
    std::ofstream(folder / "data" / edited, std::ios::app) << "edited";
    // Taken after the edit, so the comparison at the end also proves that the user's change is
    // still there.
    const auto before = snapshot_tree(folder);
    const Json result = install(folder);
    EXPECT_EQ(result.at("error"), "A modified movie would be overwritten: " + edited);
    EXPECT_EQ(snapshot_tree(folder), before);
}

TEST_F(MovieInstallTest, AMovieSourceThatDiffersFromTheRecipeFailsBeforeAnythingIsWritten) {
    const fs::path iso = scratch_ / "changed.iso";
    // The other tests read the demo disc, so only a copy is altered.
    fs::copy_file(demo_folder / "Tessavon.iso", iso);
    std::string archive;
    for (const Json& record : recipe_.at("assets")) {
        if (record.value("conversion", "").starts_with("movie-") &&
            fs::path(record.at("path").get<std::string>()).stem() == "credits") {
            archive = record.at("archive").get<std::string>();
        }
    }
    ASSERT_FALSE(archive.empty()) << "the demo disc has a credits movie";
    Extent extent;
    {
        // The inner braces close the disc before its image is changed. Only the place of the
        // archive within the image is kept.
        Disc disc(iso, file_text(demo_folder / "elf_sha256.txt"));
        extent = disc.archive_files().at(archive);
    }
    // The last byte of the archive: at offset 4096 with 100 bytes, that is 4195. Size and disc
    // layout stay the same, so only a check of the content can notice the change.
    flip_byte(iso, extent.offset + extent.size - 1);
    const fs::path folder = scratch_ / "Tessavon";
    const Json result = install(folder, {}, iso);
    EXPECT_EQ(result.at("error"), "Movie source changed: credits");
    // The sources are checked before the data folder is created, so a refused disc leaves no
    // partial installation there.
    EXPECT_FALSE(fs::exists(folder / "data"));
}

}  // namespace
}  // namespace tessavon::setup
