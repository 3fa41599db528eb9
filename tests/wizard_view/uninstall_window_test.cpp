// An installation removed as a player on Linux does it: the menu entry's "Uninstall Tessavon" action opens the
// installation's copy of setup in its window, one click on Uninstall, then the result page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// The same two-part test for any result: the fill at one fixed pixel, then at least one pixel of
// the accent in the 40 x 40 square around the icon. The caller's two colours decide which result
// is accepted.
bool result_icon(const Screenshot& shot, Colour fill, Colour accent) {
    if (!shot.has(272, 161, fill)) return false;
    for (int y = 141; y < 181; ++y) {
        for (int x = 266; x < 306; ++x) {
            if (shot.has(x, y, accent)) return true;
        }
    }
    return false;
}

TEST(UninstallWindowTest, TheMenuActionOpensTheConfirmationAndUninstallRemovesTheGameButNotTheSave) {
    testing_support::ScratchFolder scratch;
    if (!testing_support::has_room_for_an_installation(scratch.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const fs::path home = scratch / "home";
    const fs::path game = home / "Games/Tessavon";
    fs::create_directories(home);
    // Set before the installation, since the menu entry is written below HOME and must not reach
    // the real user's menu.
    testing_support::ScopedVariable home_variable("HOME", home.c_str());
    testing_support::ScopedVariable data_home("XDG_DATA_HOME", nullptr);
    const testing_support::ChildRun installed = testing_support::run_child(
        testing_support::setup_program,
        {"--install", "--iso", (testing_support::demo_folder / "Tessavon.iso").string(), "--destination",
         game.string(), "--platform", "steamdeck", "--menu-entry"},
        scratch.path());
    ASSERT_EQ(installed.exit_code, 0u) << installed.output;
    // The save is written after the installation, so it is a file that setup did not put there.
    fs::create_directories(game / "data/saves");
    std::ofstream(game / "data/saves/slot1.sav") << "the player's save\n";

    const fs::path menu = home / ".local/share/applications/tessavon.desktop";
    const std::string entry = file_text(menu);
    // The search text spans three lines, so the name and the command must directly follow the
    // group's heading in this order.
    const std::string action = "[Desktop Action uninstall]\nName=Uninstall Tessavon\nExec=";
    const std::size_t start = entry.find(action);
    // Without a match, start would be npos and the offsets computed from it would be meaningless.
    ASSERT_NE(start, std::string::npos) << entry;
    const std::size_t exec = start + action.size();
    // Takes the rest of the Exec line up to its line break. SetupWindow adds setup's own path
    // after the launcher's arguments; sh -c takes that as $0, so the program that opens is the one
    // the menu entry names.
    const std::string command = entry.substr(exec, entry.find('\n', exec) - exec);

    testing_support::XvfbServer display;
    // The shell runs the action's command as a desktop does (its double quotes are the shell's).
    SetupWindow window({}, scratch.path(), fs::path(TESSAVON_BINARY_DIR) / "wizard-screenshots/UninstallWindowTest",
                       {"/bin/sh", "-c", command});
    // The confirmation is the first step here, unlike in a repair, where the review is the fourth.
    Screenshot confirm = window.wait_for("confirm", [](const Screenshot& s) { return on_step(s, 0); });
    // Two steps only: the second marker is a later one, and no third step is drawn.
    EXPECT_FALSE(on_step(confirm, 1));
    // This is y 251, the height of a third marker. Comparing with the list's background shows that
    // nothing is drawn there; on_step could only tell that the marker is not the current one.
    EXPECT_TRUE(confirm.has(42, 133 + 52 * 2 + 14, palette::step_list));
    EXPECT_TRUE(row_dot(confirm, 225, palette::accent));
    EXPECT_TRUE(row_dot(confirm, 253, palette::failure));
    EXPECT_TRUE(row_dot(confirm, 281, palette::success));
    // Opening the confirmation must not remove anything yet.
    EXPECT_TRUE(fs::exists(game / "launch.sh"));

    window.click(654, 623);  // Uninstall
    // Waits for the success colours in particular, so a page with another result runs into the
    // time-out and fails.
    Screenshot done = window.wait_for(
        "uninstalled", [](const Screenshot& s) { return result_icon(s, palette::success_fill, palette::success); });
    EXPECT_TRUE(row_dot(done, 225, palette::accent));
    EXPECT_TRUE(row_dot(done, 281, palette::accent));
    EXPECT_FALSE(on_step(done, 1));
    // One file from each part of the installation: the launcher, the installation's record, the
    // data and the menu entry.
    EXPECT_FALSE(fs::exists(game / "launch.sh"));
    EXPECT_FALSE(fs::exists(game / "installation.json"));
    EXPECT_FALSE(fs::exists(game / "data/manifest.json"));
    EXPECT_FALSE(fs::exists(menu));
    // The save lies inside the data folder, so that folder has to outlive the manifest that was
    // removed from it.
    EXPECT_EQ(file_text(game / "data/saves/slot1.sav"), "the player's save\n");

    window.key("Return");  // Finish
    // Setup must end by itself after Finish; no value means it was still running after 60 s.
    const std::optional<std::uint32_t> code = window.exit_code();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u) << window.output();
}

}  // namespace
}  // namespace tessavon::setup
