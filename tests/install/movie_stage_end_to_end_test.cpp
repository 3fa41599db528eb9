// The movie stage with real tessavon-setup workers: a failing worker ends the others, cancellation ends them all,
// and either way the folder is put back as it was.
#include "install/movie_stage.h"
#include "movie/movie_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "demo_disc.h"
#include "disc/disc.h"
#include "forge/ipu_picture_writer.h"
#include "forge/movie_picture_source.h"
#include "forge/sd3_writer.h"
#include "install/destination.h"
#include "install/perform_install.h"
#include "movie/movie_conversion.h"
#include "package_builder/package_builder.h"
#include "recipe_maker/recipe_maker.h"
#include "support/build_outputs.h"
#include "support/error_message.h"
#include "support/forged_movie.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// Not a movie at all: its worker fails as soon as it reads the header. Padded to `size`, so that the longest-first
// order can give it to a worker before or beside others.
Bytes broken_movie(std::size_t size) {
    Bytes bytes = to_bytes(as_bytes("This is not an SD3 movie, only its name says so."));
    bytes.resize(std::max(size, bytes.size()), ' ');
    return bytes;
}

// Long enough that its worker is still converting long after a failure or a cancellation has ended it (about two
// seconds), yet small and quick to forge: one flat full-size picture in every frame, without sound.
Bytes bulky_movie() {
    const Bytes picture = forge::encode_vsf2_picture(forge::make_flat_picture(640, 448, 90, 120, 130));
    forge::Sd3Movie movie;
    movie.width = 640;
    movie.height = 448;
    movie.sample_rate = 0;
    movie.channels = 0;
    movie.frames.assign(900, forge::Sd3Frame{{forge::Sd3Subchunk{"VSF2", picture, 0}}});
    return forge::write_sd3(movie);
}

void add_movie(demo::DemoDisc& disc, const std::string& stem, Bytes source) {
    const std::string archive = "/archive/movie/" + stem + ".sd3";
    for (const auto& [extension, kind] :
         {std::pair{".mp4", "movie-mp4-v1"}, std::pair{".json", "movie-metadata-v4"},
          std::pair{".txt", "movie-descriptor-v5"}, std::pair{".aperture", "movie-aperture-v1"}}) {
        disc.add_asset(demo::demo_asset("media/movies/" + stem + extension, archive, stem + ".sd3", kind));
    }
    disc.add_game_file(archive, std::move(source));
}

// The stems a recipe leaves out of the plan's movies.
Json plan_without(const Json& plan, const std::set<std::string>& stems) {
    Json trimmed = plan;
    Json& assets = trimmed.at("assets");
    assets = Json::array();
    for (const Json& asset : plan.at("assets")) {
        if (!stems.contains(fs::path(asset.at("path").get<std::string>()).stem().string())) assets.push_back(asset);
    }
    return trimmed;
}

// Progress texts as they arrive from the worker threads, and a way to wait for one of them.
class Progress {
public:
    Report report(std::atomic<bool>* cancel) {
        Report report;
        report.cancel = cancel;
        report.callback = [this](const std::u16string& text, int value) {
            std::lock_guard lock(mutex_);
            texts_.push_back(utf16_to_utf8(text));
            values_.push_back(value);
            changed_.notify_all();
        };
        return report;
    }

    bool wait_for(const std::string& text, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count(text) > 0; });
    }

    std::size_t seen(const std::string& text) {
        std::lock_guard lock(mutex_);
        return count(text);
    }

    std::set<std::string> stems_after(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        std::set<std::string> stems;
        for (const std::string& text : texts_) {
            if (text.starts_with(prefix)) stems.insert(text.substr(prefix.size()));
        }
        return stems;
    }

    // The rest of each text that begins with `prefix`, in the order they arrived.
    std::vector<std::string> in_order_after(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> rests;
        for (const std::string& text : texts_) {
            if (text.starts_with(prefix)) rests.push_back(text.substr(prefix.size()));
        }
        return rests;
    }

    // The progress values sent with texts that begin with `prefix`.
    std::vector<int> values_of(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        std::vector<int> values;
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            if (texts_[i].starts_with(prefix)) values.push_back(values_[i]);
        }
        return values;
    }

private:
    std::size_t count(const std::string& text) const { return std::count(texts_.begin(), texts_.end(), text); }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    std::vector<int> values_;
};

class MovieStageEndToEndTest : public ::testing::Test {
protected:
    // One disc for the suite: the demo disc with its movies, a broken movie and two bulky ones; the recipes
    // choose among them.
    static void SetUpTestSuite() {
        shared_ = new Shared;
        demo::DemoDisc disc = demo::build_demo_disc(1, demo::DemoScale::small, true);
        const Bytes bulky = bulky_movie();
        // Larger than the bulky movies, so the workers take it and then both of them first.
        shared_->broken = broken_movie(bulky.size() + 1);
        add_movie(disc, "broken", shared_->broken);
        add_movie(disc, "bulky1", bulky);
        add_movie(disc, "bulky2", bulky);
        add_movie(disc, "hollow", stereo_header_without_audio_data(31));
        const demo::DemoDiscOutput written = demo::write_demo_disc(disc, shared_->folder.path());
        shared_->iso = written.iso;
        shared_->elf_sha256 = written.elf_sha256;
        shared_->plan = read_json_file(written.plan);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    void SetUp() override {
        if (!fs::exists(setup_program)) GTEST_SKIP() << "tessavon-setup is not built";
        // The workers are the real setup, which knows only the demo disc's boot executable.
        ASSERT_EQ(shared_->elf_sha256, file_text(demo_folder / "elf_sha256.txt"));
        set_free_space_query([](const fs::path&) { return std::optional<std::uint64_t>(required_free_bytes); });
        // Three workers, so a failure has others running beside it: four processors for a software encoder, twelve
        // for a hardware one.
        set_movie_stage_setup({setup_program, movie_encoder_is_software() ? 4u : 12u});
        options_.iso_path = shared_->iso;
        options_.destination = destination_;
        options_.platform = Platform::steamdeck;
    }
    void TearDown() override {
        set_movie_stage_setup({});
        set_free_space_query({});
    }

    Bytes package_without(const std::set<std::string>& stems) {
        Disc disc(shared_->iso, shared_->elf_sha256);
        const fs::path recipe = scratch_ / "recipe.json";
        write_file(recipe, to_json_text(make_recipe(plan_without(shared_->plan, stems), disc)));
        return build_package(recipe, demo_runtime);
    }

    Json install(const Bytes& package, const Report& report = {}) {
        return perform_install(options_, report, package, shared_->elf_sha256);
    }

    struct Shared {
        ScratchFolder folder;
        fs::path iso;
        std::string elf_sha256;
        Json plan;
        Bytes broken;
    };
    static Shared* shared_;

    ScratchFolder scratch_;
    fs::path destination_ = scratch_ / "Tessavon";
    InstallOptions options_;
};

MovieStageEndToEndTest::Shared* MovieStageEndToEndTest::shared_ = nullptr;

TEST_F(MovieStageEndToEndTest, AFailingWorkerEndsTheOthersStartsNoNewJobAndTheInstallationRollsBack) {
    put_file(destination_ / "notes.txt", "the user's own file\n");
    const auto before = snapshot_tree(destination_);

    // The child's own words, as the converter gives them, end the parent's message.
    ScratchFolder elsewhere;
    const std::string detail =
        thrown_message<SetupError>([&] { convert_movie_source(shared_->broken, "x", elsewhere.path(), "broken"); });

    Progress progress;
    const Bytes package = package_without({});
    EXPECT_EQ(thrown_message<SetupError>([&] { install(package, progress.report(nullptr)); }),
              "Native movie conversion failed for broken: " + detail);

    // The longest jobs run first: the three workers took the broken movie and both bulky ones, the bulky ones were
    // ended before they finished, and the demo's shorter movies behind them never started.
    EXPECT_EQ(progress.stems_after("Preparing movie: "), (std::set<std::string>{"broken", "bulky1", "bulky2"}));
    EXPECT_TRUE(progress.stems_after("Prepared movie: ").empty());
    for (int value : progress.values_of("Preparing movie: ")) EXPECT_EQ(value, 75);
    EXPECT_EQ(snapshot_tree(destination_), before);
}

TEST_F(MovieStageEndToEndTest, CancellingWhileWorkersConvertEndsThemAtOnceAndRestoresTheFolder) {
    // An earlier installation of the demo movies, which the cancelled one would have replaced nothing of.
    const Json first = install(package_without({"broken", "bulky1", "bulky2", "hollow"}));
    ASSERT_EQ(first.at("converted_movies"), 4);
    const auto before = snapshot_tree(destination_);

    std::atomic<bool> cancel{false};
    Progress progress;
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread canceller([&] {
        // Both workers have started their children; give them a moment to be well into converting.
        if (progress.wait_for("Preparing movie: bulky2", std::chrono::seconds(30)) &&
            progress.wait_for("Preparing movie: bulky1", std::chrono::seconds(30))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        cancelled_at = std::chrono::steady_clock::now();
        cancel = true;
    });
    const Bytes package = package_without({"broken", "hollow"});
    const std::string message = thrown_message<Cancelled>([&] { install(package, progress.report(&cancel)); });
    const auto ended_at = std::chrono::steady_clock::now();
    canceller.join();

    EXPECT_EQ(message, "Installation cancelled. Your existing installation is preserved.");
    EXPECT_EQ(progress.stems_after("Preparing movie: "), (std::set<std::string>{"bulky1", "bulky2"}));
    EXPECT_TRUE(progress.stems_after("Prepared movie: ").empty());
    // The stage looks at the flag every 50 ms and each worker at its child every 100 ms; a bulky conversion
    // takes seconds more, so an end this soon (with room for a loaded machine) means the children were killed.
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - cancelled_at);
    EXPECT_LT(latency, std::chrono::milliseconds(1500)) << latency.count() << " ms";
    EXPECT_EQ(snapshot_tree(destination_), before);
}

TEST_F(MovieStageEndToEndTest, ProgressOfTheMovieStageRunsFrom75To84AsMoviesFinish) {
    Progress progress;
    const Json result = install(package_without({"broken", "bulky1", "bulky2", "hollow"}), progress.report(nullptr));
    EXPECT_EQ(result.at("converted_movies"), 4);
    EXPECT_EQ(progress.stems_after("Prepared movie: "),
              (std::set<std::string>{"credits", "event01", "event02", "opening"}));
    // Each value counts the movies finished before it: four movies, so 75 + 9 x finished / 4.
    const std::vector<int> preparing = progress.values_of("Preparing movie: ");
    const std::vector<int> prepared = progress.values_of("Prepared movie: ");
    ASSERT_EQ(preparing.size(), 4u);
    ASSERT_EQ(prepared.size(), 4u);
    EXPECT_EQ(preparing.front(), 75);
    for (const std::vector<int>* values : {&preparing, &prepared}) {
        EXPECT_TRUE(std::is_sorted(values->begin(), values->end()));
        for (int value : *values) EXPECT_TRUE(value == 75 || value == 77 || value == 79 || value == 81) << value;
    }
    // The last movie to finish reports after the other three have.
    EXPECT_EQ(prepared.back(), 81);
}

// One worker takes the movies longest first, by the source sizes in the recipe, so that no long movie is left to
// run alone at the end.
TEST_F(MovieStageEndToEndTest, OneWorkerConvertsTheLongestMoviesFirst) {
    set_movie_stage_setup({setup_program, 1});
    const Bytes package = package_without({"broken", "bulky1", "bulky2"});
    const Json recipe = read_json_file(scratch_ / "recipe.json");
    std::vector<std::pair<std::uint64_t, std::string>> sizes;
    for (const Json& asset : recipe.at("assets")) {
        const std::string path = asset.at("path").get<std::string>();
        if (!path.ends_with(".mp4")) continue;
        sizes.emplace_back(asset.at("bytes").get<std::uint64_t>(), fs::path(path).stem().string());
    }
    std::sort(sizes.rbegin(), sizes.rend());
    ASSERT_EQ(sizes.size(), 5u);
    std::vector<std::string> longest_first;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            ASSERT_NE(sizes[i].first, sizes[i - 1].first) << "the fixture's movies differ in size";
        }
        longest_first.push_back(sizes[i].second);
    }

    Progress progress;
    EXPECT_EQ(install(package, progress.report(nullptr)).at("converted_movies"), 5);
    EXPECT_EQ(progress.in_order_after("Preparing movie: "), longest_first);
}

// The worker gives a stereo header over no audio data the numbers 48000 2 0 1024; the set is still complete.
TEST_F(MovieStageEndToEndTest, AStereoHeaderWithoutAudioDataIsConvertedOnceAndThenReused) {
    const Bytes package = package_without({"broken", "bulky1", "bulky2"});
    EXPECT_EQ(install(package).at("converted_movies"), 5);
    EXPECT_TRUE(file_text(destination_ / "data/media/movies/hollow.txt").ends_with(" 48000 2 0 1024\n"));
    const Json again = install(package);
    EXPECT_EQ(again.at("converted_movies"), 0);
    EXPECT_EQ(again.at("reused_assets"), again.at("assets"));
}

}  // namespace
}  // namespace tessavon::setup
