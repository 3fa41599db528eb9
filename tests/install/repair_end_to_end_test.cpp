// The real tessavon-setup repairing a demo installation that the player changed: owned files that differ from
// their manifests are moved into the repair folder and replaced, everything else stays, and a repair that is
// interrupted or stopped at a sampled file-system call leaves a folder the next run finishes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "install/destination.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

const fs::path fault_shim = fs::path(TESSAVON_BIN_DIR) / "libtessavon-fault-shim.so";
const std::regex repair_name("setup-repair-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?");

// The snapshot with the repair folder's time taken out of its name, so that two repairs compare.
TreeSnapshot without_repair_time(const TreeSnapshot& tree) {
    TreeSnapshot plain;
    for (const auto& [name, entry] : tree)
        plain.emplace(std::regex_replace(name, repair_name, "setup-repair-TIME"), entry);
    return plain;
}

std::vector<std::string> leftovers(const TreeSnapshot& tree) {
    std::vector<std::string> found;
    for (const auto& [name, entry] : tree) {
        if (name.find(".tessavon-backup-") != std::string::npos ||
            name.find(".tessavon-partial") != std::string::npos || name.find(".tessavon-setup.") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

class RepairEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        if (!testing_support::has_room_for_an_installation(scratch.path()))
            GTEST_SKIP() << testing_support::no_room_for_an_installation;
    }

    // Runs setup in `mode` on the demo disc and the destination; `variables` go to the child only.
    ChildRun run(const std::string& mode, std::vector<std::pair<const char*, std::string>> variables = {}) {
        std::vector<std::unique_ptr<ScopedVariable>> scoped;
        if (!variables.empty()) {
            scoped.push_back(std::make_unique<ScopedVariable>("LD_PRELOAD", fault_shim.c_str()));
            std::string sanitizer = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
            sanitizer += std::string(sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0";
            scoped.push_back(std::make_unique<ScopedVariable>("ASAN_OPTIONS", sanitizer.c_str()));
        }
        for (const auto& [name, value] : variables)
            scoped.push_back(std::make_unique<ScopedVariable>(name, value.c_str()));
        return run_child(setup_program,
                         {mode, "--iso", (demo_folder / "Tessavon.iso").string(), "--destination", destination.string(),
                          "--platform", "steamdeck", "--report", report.string(), "--progress"},
                         scratch.path());
    }

    Json result() const { return read_json_file(report); }

    bool verifies() {
        return run_child(setup_program, {"--verify-installation", (destination / "data").string()}, scratch.path())
                   .exit_code == 0;
    }

    // Installs, then changes what a player might: an owned data file, a movie's descriptor and a program file are
    // changed, another data file is deleted, and two files of the player's own are added. Returns the changed
    // files' paths in the folder, sorted, and the deleted one's.
    std::vector<std::string> damage() {
        const ChildRun installed = run("--install");
        EXPECT_EQ(installed.exit_code, 0u) << installed.output << file_text(report);
        const Json manifest = read_json_file(destination / "data/manifest.json");
        std::vector<std::string> changed;
        for (const Json& asset : manifest.at("assets")) {
            const std::string path = asset.at("path").get<std::string>();
            if (path.starts_with("media/movies/")) continue;
            if (changed.empty()) {
                changed.push_back("data/" + path);
            } else {
                deleted = "data/" + path;
                break;
            }
        }
        changed.push_back("data/media/movies/opening.txt");
        const std::string program = read_json_file(destination / "installation.json").at("files").at(0).at("path");
        changed.push_back(program);
        changed.push_back("tessavon-setup");  // the installation's copy of setup
        for (const std::string& path : changed)
            write_file(destination / path, std::string_view("changed by the player\n"));
        fs::remove(destination / deleted);
        write_file(destination / "notes.txt", std::string_view("the player's notes\n"));
        write_file(destination / "data/saves/slot1.sav", std::string_view("a save\n"));
        std::sort(changed.begin(), changed.end());
        return changed;
    }

    ScratchFolder scratch;
    fs::path destination = scratch / "game";
    fs::path report = scratch / "report.json";
    std::string deleted;
};

TEST_F(RepairEndToEndTest, ChangedOwnedFilesAreMovedAsideAndReplacedAndThePlayersFilesStay) {
    const std::vector<std::string> changed = damage();
    // An installation refuses to overwrite them; that is what a repair is for.
    ASSERT_EQ(run("--install").exit_code, 1u);
    EXPECT_TRUE(result().at("error").get<std::string>().starts_with("A modified")) << result();

    const ChildRun repaired = run("--repair");
    ASSERT_EQ(repaired.exit_code, 0u) << repaired.output << file_text(report);
    std::vector<std::string> listed = result().at("repaired").get<std::vector<std::string>>();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, changed);
    const fs::path folder = result().at("repair_folder").get<std::string>();
    EXPECT_EQ(folder.parent_path(), destination);
    EXPECT_TRUE(std::regex_match(folder.filename().string(), repair_name)) << folder;
    for (const std::string& path : changed) EXPECT_EQ(file_text(folder / path), "changed by the player\n") << path;

    EXPECT_TRUE(verifies());
    EXPECT_EQ(file_text(destination / "tessavon-setup"), file_text(setup_program));
    EXPECT_TRUE(fs::is_regular_file(destination / deleted)) << deleted;
    EXPECT_EQ(file_text(destination / "notes.txt"), "the player's notes\n");
    EXPECT_EQ(file_text(destination / "data/saves/slot1.sav"), "a save\n");
    EXPECT_EQ(leftovers(snapshot_tree(destination)), std::vector<std::string>());

    // An intact installation has nothing to repair, and gets no new folder.
    const TreeSnapshot before = snapshot_tree(destination);
    ASSERT_EQ(run("--repair").exit_code, 0u) << file_text(report);
    EXPECT_EQ(result().at("repaired"), Json::array());
    EXPECT_FALSE(result().contains("repair_folder"));
    EXPECT_EQ(snapshot_tree(destination), before);
}

TEST_F(RepairEndToEndTest, AFileTheManifestsDoNotOwnIsNeverReplaced) {
    damage();
    // The manifest no longer lists the changed data file: it is the player's, and the repair refuses the folder.
    Json manifest = read_json_file(destination / "data/manifest.json");
    Json& assets = manifest.at("assets");
    assets.erase(assets.begin());
    write_file(destination / "data/manifest.json", to_json_text(manifest));
    const TreeSnapshot before = snapshot_tree(destination);
    ASSERT_EQ(run("--repair").exit_code, 1u);
    EXPECT_TRUE(
        result().at("error").get<std::string>().starts_with("A modified or unowned data file would be "
                                                            "overwritten: "))
        << result();
    EXPECT_EQ(snapshot_tree(destination), before);
}

TEST_F(RepairEndToEndTest, ASetupFileOfThePlayersStaysAndTheInstallationKeepsNoCopy) {
    for (const char* mode : {"--install", "--repair"}) {
        fs::remove_all(destination);
        write_file(destination / "tessavon-setup", std::string_view("another setup\n"));
        ASSERT_EQ(run(mode).exit_code, 0u) << mode << ": " << file_text(report);
        EXPECT_EQ(file_text(destination / "tessavon-setup"), "another setup\n") << mode;
        // Kept in a variable: a range-for over a member of a temporary reads the document after it is freed.
        const Json metadata = read_json_file(destination / "installation.json");
        for (const Json& file : metadata.at("files")) EXPECT_NE(file.at("path"), "tessavon-setup") << mode;
    }
}

TEST_F(RepairEndToEndTest, AnInterruptedRepairPutsEveryMovedFileBack) {
    ASSERT_TRUE(fs::is_regular_file(fault_shim)) << "the fault shim is built with the tests";
    damage();
    const TreeSnapshot before = snapshot_tree(destination);
    // By the movie stage every changed data file and the movie's descriptor have been moved aside.
    const ChildRun cancelled =
        run("--repair", {{"TESSAVON_FAULT_SIGNAL", std::to_string(SIGINT) + " Preparing movie: "}});
    EXPECT_EQ(cancelled.exit_code, 1u) << cancelled.output;
    EXPECT_EQ(result().at("error"), "Installation cancelled. Your existing installation is preserved.");
    EXPECT_EQ(snapshot_tree(destination), before) << describe(snapshot_tree(destination));
}

TEST_F(RepairEndToEndTest, ARepairKilledAtASampledFileSystemCallIsFinishedByTheNextRepair) {
    ASSERT_TRUE(fs::is_regular_file(fault_shim)) << "the fault shim is built with the tests";
    damage();
    const fs::path damaged = scratch / "damaged";
    fs::copy(destination, damaged, fs::copy_options::recursive);
    const fs::path tally = scratch / "tally";
    ASSERT_EQ(run("--repair", {{"TESSAVON_FAULT_TALLY", tally.string()}}).exit_code, 0u) << file_text(report);
    const long total = std::stol(file_text(tally));
    const TreeSnapshot finished = without_repair_time(snapshot_tree(destination));

    std::mt19937 random(20270102u);
    std::string failures;
    int stopped = 0;
    for (int sample = 0; sample < 6; ++sample) {
        const long call = std::uniform_int_distribution<long>(1, total)(random);
        const std::string point = std::to_string(call) + (sample % 2 == 0 ? " before" : " after");
        fs::remove_all(destination);
        fs::copy(damaged, destination, fs::copy_options::recursive);
        const ChildRun killed = run("--repair", {{"TESSAVON_FAULT_POINT", point}});
        if (killed.exit_code == 128 + SIGKILL) ++stopped;
        fs::remove(destination / ".tessavon-setup.lock");
        const ChildRun again = run("--repair");
        if (again.exit_code != 0) {
            failures += point + ": the next repair failed: " + file_text(report) + "\n";
            continue;
        }
        if (!verifies()) failures += point + ": the folder does not verify\n";
        const TreeSnapshot after = without_repair_time(snapshot_tree(destination));
        if (after != finished)
            failures += point + ": the folder differs from an uninterrupted repair's\n" + describe(after);
    }
    EXPECT_EQ(failures, "");
    EXPECT_GT(stopped, 3) << "most sampled calls must be reached";
}

}  // namespace
}  // namespace tessavon::setup
