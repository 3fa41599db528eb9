// A damaged installation repaired as a player does it: the real setup opened again on the folder it installed,
// Enter through the pages, the repair's review naming what changed, one click on Repair, then the end page; the
// changed files are found in the repair folder and the installation verifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "wizard_view/window_session.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::file_text;
using testing_support::on_step;
using testing_support::row_dot;
using testing_support::Screenshot;
using testing_support::SetupWindow;

// Both parts must hold: the pixel at (272, 161) has the fill, and somewhere in the 40 x 40 square
// from (266, 141) one pixel has the exact success colour. One hit is enough, so the mark's exact
// shape and place in the square do not matter.
bool success_icon(const Screenshot& shot) {
    if (!shot.has(272, 161, palette::success_fill)) return false;
    for (int y = 141; y < 181; ++y) {
        for (int x = 266; x < 306; ++x) {
            if (shot.has(x, y, palette::success)) return true;
        }
    }
    return false;
}

TEST(RepairWindowTest, TheWizardOffersTheRepairOfAChangedInstallationAndMovesTheChangedFilesAside) {
    testing_support::ScratchFolder scratch;
    if (!testing_support::has_room_for_an_installation(scratch.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const fs::path home = scratch / "home";
    const fs::path game = home / "Games/Tessavon";
    const fs::path iso = testing_support::demo_folder / "Tessavon.iso";
    fs::create_directories(home);
    // Set before the first child starts, because the installer and later the window take HOME from
    // this process; both then work inside the scratch folder.
    testing_support::ScopedVariable home_variable("HOME", home.c_str());
    testing_support::ScopedVariable data_home("XDG_DATA_HOME", nullptr);
    const testing_support::ChildRun installed = testing_support::run_child(
        testing_support::setup_program,
        {"--install", "--iso", iso.string(), "--destination", game.string(), "--platform", "steamdeck"},
        scratch.path());
    // An assertion, since everything below reads or damages the files of this installation.
    ASSERT_EQ(installed.exit_code, 0u) << installed.output;

    // The player edits a picture and the launcher, deletes another data file and keeps a save of their own.
    const Json assets = read_json_file(game / "data/manifest.json").at("assets");
    // The first and the last asset must be different files: with a single asset, the file edited
    // below would also be the one deleted.
    ASSERT_GE(assets.size(), 2u);
    const std::string edited = assets.front().at("path").get<std::string>();
    const std::string deleted = assets.back().at("path").get<std::string>();
    // Read before the damage, since these two texts are what the repaired files are compared with
    // at the end.
    const std::string original = file_text(game / "data" / edited);
    const std::string launcher = file_text(game / "launch.sh");
    // Appending keeps the original bytes, so the damaged file is exactly the original plus this
    // text. Each stream is a temporary that closes at the end of its statement, so the change is
    // written before the next step.
    std::ofstream(game / "data" / edited, std::ios::binary | std::ios::app) << "edited by the player";
    std::ofstream(game / "launch.sh", std::ios::binary | std::ios::app) << "# my own option\n";
    fs::remove(game / "data" / deleted);
    fs::create_directories(game / "data/saves");
    std::ofstream(game / "data/saves/slot1.sav") << "the player's save\n";

    // Made before the window, which needs its DISPLAY, and destroyed after it, so setup is ended
    // while its server still runs.
    testing_support::XvfbServer display;
    SetupWindow window({"--iso", iso.string(), "--destination", game.string(), "--platform", "steamdeck"},
                       scratch.path(), fs::path(TESSAVON_BINARY_DIR) / "wizard-screenshots/RepairWindowTest");
    // Each key waits for its page's step marker, since a key sent early would go to the page
    // before. The markers are 52 pixels apart: y 147, 199, 251 and 303.
    window.wait_for("version", [](const Screenshot& s) { return on_step(s, 0); });
    window.key("Return");
    window.wait_for("disc", [](const Screenshot& s) { return on_step(s, 1); });
    window.key("Return");
    window.wait_for("location", [](const Screenshot& s) { return on_step(s, 2); });
    window.key("Return");  // the folder is checked, then the repair's review
    const Screenshot review = window.wait_for("repair-review", [](const Screenshot& s) { return on_step(s, 3); });
    // row_dot adds 11 to the row's top, so these three look at y 236, 376 and 404.
    EXPECT_TRUE(row_dot(review, 225, palette::accent));
    EXPECT_TRUE(row_dot(review, 365, palette::warning)) << "changed files";
    EXPECT_TRUE(row_dot(review, 393, palette::warning)) << "missing files";
    EXPECT_EQ(file_text(game / "data" / edited), original + "edited by the player") << "nothing changes before Repair";

    window.click(654, 623);  // Repair
    // Allows twice the default 60 s, as the repair runs before this page. After a time-out
    // wait_for still returns its last screenshot, so the checks below run in that case too.
    const Screenshot done = window.wait_for("repaired", success_icon, 120s);
    EXPECT_TRUE(row_dot(done, 309, palette::accent)) << "where the changed files went";
    window.key("Escape");  // closes without starting the game
    // Waits for setup to end by itself; no value means it was still running after 60 s, hence the
    // assertion before the value is read.
    const std::optional<std::uint32_t> code = window.exit_code();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u) << window.output();

    // Only the start of the repair folder's name is known here, so the folder is searched for.
    // Exactly one is expected, and the assertion also guards the index 0 below.
    std::vector<fs::path> repair_folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(game)) {
        if (entry.path().filename().string().starts_with("setup-repair-")) repair_folders.push_back(entry.path());
    }
    ASSERT_EQ(repair_folders.size(), 1u);
    // The repair folder keeps the paths the files had in the installation: data files under data,
    // the launcher at the top.
    EXPECT_EQ(file_text(repair_folders[0] / "data" / edited), original + "edited by the player");
    EXPECT_EQ(file_text(repair_folders[0] / "launch.sh"), launcher + "# my own option\n");
    EXPECT_FALSE(fs::exists(repair_folders[0] / "data" / deleted)) << "a missing file has nothing to keep";
    EXPECT_EQ(file_text(game / "data" / edited), original);
    EXPECT_EQ(file_text(game / "launch.sh"), launcher);
    // Only the file's presence is tested here; the verification below judges the contents of the
    // installation.
    EXPECT_TRUE(fs::is_regular_file(game / "data" / deleted));
    EXPECT_EQ(file_text(game / "data/saves/slot1.sav"), "the player's save\n");
    // This mode is given the data folder, not the game folder that --destination names.
    const testing_support::ChildRun verify = testing_support::run_child(
        testing_support::setup_program, {"--verify-installation", (game / "data").string()}, scratch.path());
    EXPECT_EQ(verify.exit_code, 0u) << verify.output;
}

}  // namespace
}  // namespace tessavon::setup
