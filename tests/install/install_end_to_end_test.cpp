// The real tessavon-setup installing the demo disc from the command line, then verifying and reinstalling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/sha256.h"
#include "disc/disc.h"
#include "install/destination.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

using SetupRun = ChildRun;

// Setup runs as a separate process, so the tests judge it only by its exit code, its report and
// the files it leaves.
SetupRun run_setup(const std::vector<std::string>& options, const fs::path& working_folder) {
    return run_child(setup_program, options, working_folder);
}

// Each test gets a fresh fixture and with it its own scratch folder, so no installation carries
// over from one test to the next. Tests that need an earlier installation make it themselves.
class InstallEndToEndTest : public ::testing::Test {
protected:
    // A failed assertion or a skip in here keeps the test body from running, so the bodies can
    // rely on the disc, the recipe and enough free space.
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        recipe = read_json_file(demo_folder / "recipe.json");
        // The destination already exists but is empty, so a fresh installation has to accept an
        // empty folder.
        fs::create_directories(destination);
        // The command line checks the real free space; where a machine lacks it only the refusal can be shown.
        if (!testing_support::has_room_for_an_installation(scratch.path())) {
            const SetupRun run = install(demo_folder / "Tessavon.iso");
            EXPECT_EQ(run.exit_code, 1u);
            EXPECT_EQ(read_json_file(report).at("error"), "Setup requires at least 6 GiB of free space");
            GTEST_SKIP() << testing_support::no_room_for_an_installation
                         << "; the procedure's own tests cover installing";
        }
    }

    SetupRun install(const fs::path& iso) { return install_into(iso, destination); }

    // Each run writes to the same report path, so a report has to be read before the next run
    // replaces it.
    SetupRun install_into(const fs::path& iso, const fs::path& folder) {
        return run_setup({"--install", "--iso", iso.string(), "--destination", folder.string(), "--platform",
                          "steamdeck", "--report", report.string()},
                         scratch.path());
    }

    // The demo disc with every game file's bytes overwritten but the movies', whose sources are checked again
    // before their sets are taken over: only the directory, the executable and the movies remain.
    fs::path disc_without_game_data() {
        const fs::path copy = scratch / "no-game-data.iso";
        // The demo disc is shared by the tests, so only a copy is overwritten.
        fs::copy_file(demo_folder / "Tessavon.iso", copy);
        std::set<std::string> movie_archives;
        for (const Json& record : recipe.at("assets")) {
            // A record without a conversion yields the empty string, which does not start with
            // "movie-", so its archive is not spared on its account.
            if (record.value("conversion", "").starts_with("movie-")) movie_archives.insert(record.at("archive"));
        }
        // The positions are collected first and written later, because the directory has to be
        // read from the image before the image is changed.
        std::vector<Extent> game_data;
        {
            // The inner block ends the reader's life before the same file is opened for writing.
            Disc disc(copy, file_text(demo_folder / "elf_sha256.txt"));
            for (const auto& [path, extent] : disc.archive_files()) {
                if (!movie_archives.contains(path)) game_data.push_back(extent);
            }
        }
        // Opening for both reading and writing keeps the existing content; opening for output
        // alone would empty the image.
        std::fstream stream(copy, std::ios::in | std::ios::out | std::ios::binary);
        for (const Extent& extent : game_data) {
            stream.seekp(static_cast<std::streamoff>(extent.offset));
            // As many zeros are written as the file has bytes, so its neighbours, the directory
            // and the image size stay as they were.
            const std::string zeros(extent.size, '\0');
            stream.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
        // The stream is closed as the function returns, so the zeros are in the file before a
        // caller starts setup on it.
        return copy;
    }

    // Members are initialised in the order they are declared, and destination and report are built
    // from scratch, so it must stay first.
    ScratchFolder scratch;
    fs::path destination = scratch / "Tessavon";
    fs::path report = scratch / "report.json";
    Json recipe;
};

TEST_F(InstallEndToEndTest, FreshInstallationWritesEverythingAndVerifies) {
    const SetupRun run = install(demo_folder / "Tessavon.iso");
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    const Json result = read_json_file(report);
    EXPECT_EQ(result.at("success"), true);
    // The expected count comes from the recipe, so the test holds when the demo disc gains or
    // loses assets.
    EXPECT_EQ(result.at("assets"), recipe.at("assets").size());
    EXPECT_EQ(result.at("reused_assets"), 0);
    EXPECT_EQ(result.at("platform"), "steamdeck");
    EXPECT_EQ(result.at("destination"), destination.string());

    EXPECT_EQ(result.at("converted_movies"), 4);
    for (const Json& record : recipe.at("assets")) {
        const fs::path file = destination / "data" / record.at("path").get<std::string>();
        // Stops before the size and the hash of a missing file are asked for.
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        // Converted movies are not bound to the recipe's numbers: the manifest lists what was produced.
        if (record.value("conversion", "").starts_with("movie-")) continue;
        EXPECT_EQ(fs::file_size(file), record.at("bytes").get<std::uint64_t>()) << file;
        EXPECT_EQ(hash_file(file), record.at("sha256")) << file;
    }
    const Json metadata = read_json_file(destination / "installation.json");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(metadata.at("files").empty());
    for (const Json& file : metadata.at("files")) {
        // The hashes are worked out again from the files on disk, so this compares the
        // installation's own record with what was really written.
        EXPECT_EQ(hash_file(destination / file.at("path").get<std::string>()), file.at("sha256")) << file.at("path");
    }
    EXPECT_TRUE(fs::is_regular_file(destination / "tessavon"));
    EXPECT_EQ(read_json_file(destination / "data/manifest.json").at("assets").size(), recipe.at("assets").size());

    const fs::path verify_report = scratch / "verify.json";
    // Verification is given the data folder, not the destination above it, and writes its own
    // report.
    const SetupRun verify = run_setup(
        {"--verify-installation", (destination / "data").string(), "--report", verify_report.string()}, scratch.path());
    ASSERT_EQ(verify.exit_code, 0u) << verify.output;
    EXPECT_EQ(read_json_file(verify_report).at("assets"), recipe.at("assets").size());
}

TEST_F(InstallEndToEndTest, SecondInstallationReusesEveryAssetAndReadsNoGameArchiveButTheMovies) {
    ASSERT_EQ(install(demo_folder / "Tessavon.iso").exit_code, 0u);
    const fs::path links = scratch / "links";
    // The second name given to each file keeps the first installation's copy within reach, and the
    // returned times record when each was last written.
    const auto times = link_every_file(destination, links);

    const fs::path blank = disc_without_game_data();
    // The zeroed disc proves the reuse: an asset extracted again from an overwritten archive would
    // come out wrong or fail.
    const SetupRun run = install(blank);
    ASSERT_EQ(run.exit_code, 0u) << run.output << file_text(report);
    const Json result = read_json_file(report);
    EXPECT_EQ(result.at("reused_assets"), recipe.at("assets").size());
    EXPECT_EQ(result.at("converted_movies"), 0);
    for (const auto& [relative, time] : times) {
        const bool manifest = relative == "installation.json" || relative == fs::path("data/manifest.json");
        // Two names are equivalent only while they lead to the same file. An untouched file still
        // matches its link, while the two manifests must have been replaced by new files.
        EXPECT_EQ(fs::equivalent(destination / relative, links / relative), !manifest) << relative;
        // This holds for the manifests as well: they are written anew, but with the same content.
        EXPECT_EQ(file_text(destination / relative), file_text(links / relative)) << relative;
        if (!manifest) {
            // The link check cannot see a file rewritten in place, since both names would show the
            // new bytes; the unchanged time rules that out.
            EXPECT_EQ(fs::last_write_time(destination / relative), time) << relative;
        }
    }
    // That disc really lacks the game data: a fresh installation from it cannot succeed.
    EXPECT_EQ(install_into(blank, scratch / "Fresh").exit_code, 1u);
}

TEST_F(InstallEndToEndTest, UserEditedDataFileStopsTheReinstallationUnchanged) {
    ASSERT_EQ(install(demo_folder / "Tessavon.iso").exit_code, 0u);
    const std::string edited = recipe.at("assets").at(0).at("path").get<std::string>();
    put_file(destination / "data" / edited, "edited by the user\n");
    // Taken after the edit, so the edited file is part of what has to survive.
    const auto before = snapshot_tree(destination);

    const SetupRun run = install(demo_folder / "Tessavon.iso");
    EXPECT_EQ(run.exit_code, 1u);
    const Json result = read_json_file(report);
    EXPECT_EQ(result.at("success"), false);
    // The message names the file by its path in the recipe, without the data folder in front.
    EXPECT_EQ(result.at("error"), "A modified or unowned data file would be overwritten: " + edited);
    // Comparing the whole tree shows that the edit was kept and also that no other file was
    // replaced, added or removed before setup stopped.
    EXPECT_EQ(snapshot_tree(destination), before);
}

}  // namespace
}  // namespace tessavon::setup
