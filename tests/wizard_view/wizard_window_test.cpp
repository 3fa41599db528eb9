// The wizard as a person uses it: the real tessavon-setup on Xvfb, keys and clicks in, screenshots out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"
#include "wizard_view/window_session.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Pixel;
using testing_support::Screenshot;
using testing_support::SetupWindow;

// Where the layout puts what the checks look at (window pixels at 96 DPI).
constexpr int primary_x = 654;  // centres of the footer buttons
constexpr int cancel_x = 794;
constexpr int footer_y = 623;
constexpr int browse_x = 794;  // the Browse... button beside the edit box
constexpr int browse_y = 251;
constexpr int result_fill_x = 272;  // inside the 40 x 40 result icon at (266, 141), clear of its glyph
constexpr int result_fill_y = 161;

// The step list's marker of a step: filled with the accent while it is the current one.
bool on_page(const Screenshot& shot, int page) { return shot.has(33, 147 + 52 * page, palette::accent); }

// A message or the browser is shown when the page behind it is shaded (the footer's corner, which neither covers).
bool shaded(const Screenshot& shot) {
    const Pixel behind = shot.at(20, 645);
    return behind.r < palette::footer.r && behind.g < palette::footer.g && behind.b < palette::footer.b;
}

bool page_shown(const Screenshot& shot, int page) { return on_page(shot, page) && !shaded(shot); }

// The result icon of the end page: its fill, and its accent somewhere in its ring or glyph.
bool result_icon(const Screenshot& shot, Colour fill, Colour accent) {
    if (!shot.has(result_fill_x, result_fill_y, fill)) return false;
    for (int y = 141; y < 181; ++y) {
        for (int x = 266; x < 306; ++x) {
            if (shot.has(x, y, accent)) return true;
        }
    }
    return false;
}

fs::path screenshots(const std::string& test) { return fs::path(TESSAVON_BINARY_DIR) / "wizard-screenshots" / test; }

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

class WizardWindowTest : public ::testing::Test {
protected:
    WizardWindowTest() {
        fs::create_directories(home_ / "Discs");
        fs::create_directories(home_ / "Games");
        fs::create_directories(work_);
        fs::copy_file(testing_support::demo_folder / "Tessavon.iso", disc_);
    }

    std::unique_ptr<SetupWindow> open(const std::vector<std::string>& options) {
        return std::make_unique<SetupWindow>(options, work_, screenshots(test_name()));
    }

    // The installation's data folder passes the verification mode.
    void expect_verified(const fs::path& folder) {
        testing_support::ChildRun verify = testing_support::run_child(
            testing_support::setup_program, {"--verify-installation", (folder / "data").string()}, work_);
        EXPECT_EQ(verify.exit_code, 0u) << verify.output;
        EXPECT_TRUE(fs::exists(folder / "launch.sh"));
    }

    testing_support::ScratchFolder scratch_;
    fs::path home_ = scratch_ / "home";
    fs::path work_ = scratch_ / "work";
    fs::path disc_ = home_ / "Discs" / "Tessavon.iso";
    testing_support::ScopedVariable home_variable_{"HOME", home_.c_str()};
    testing_support::XvfbServer display_;
};

// The header's look at the places fixed for it, from the same generator and blend the window uses.
TEST_F(WizardWindowTest, TheHeaderShowsItsFirstStarGradientEndsAndAccentRule) {
    auto window = open({});
    Screenshot shot = window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    ASSERT_EQ(shot.width, 880);
    ASSERT_EQ(shot.height, 660);

    std::uint32_t x = 311795;
    auto step = [&x] { return x = 1664525u * x + 1013904223u; };
    std::set<std::pair<int, int>> stars;
    Pixel first{};
    for (int i = 0; i < 70; ++i) {
        const int column = static_cast<int>((step() >> 8) % 880);
        const int row = static_cast<int>((step() >> 8) % 104);
        const Colour colour = blend(palette::star_dark, palette::star_light, static_cast<int>((step() >> 8) % 110 + 30));
        stars.insert({column, row});
        if (i == 0) {
            EXPECT_EQ(column, 270);
            EXPECT_EQ(row, 94);
            first = Pixel{colour.r, colour.g, colour.b};
        }
    }
    EXPECT_EQ(shot.at(270, 94), first);

    // Bands two rows high: the first is the top colour, the last (rows 102 and 103 of 104) t = 102 * 255 / 103.
    const Colour bottom = blend(palette::header_top, palette::header_bottom, 102 * 255 / 103);
    for (int column : {3, 9, 17}) {
        for (int row : {0, 1, 102, 103}) {
            if (stars.contains({column, row})) continue;
            const Pixel expected = row < 2 ? Pixel{4, 7, 12} : Pixel{bottom.r, bottom.g, bottom.b};
            EXPECT_EQ(shot.at(column, row), expected) << column << ", " << row;
        }
    }
    for (int column : {0, 440, 879}) {
        for (int row : {104, 105, 106}) EXPECT_TRUE(shot.has(column, row, palette::accent)) << column << ", " << row;
    }
    EXPECT_FALSE(shot.has(440, 107, palette::accent));
}

TEST_F(WizardWindowTest, TheKeyboardAloneInstallsThePortableFolder) {
    if (!testing_support::has_room_for_an_installation(scratch_.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const fs::path destination = scratch_ / "out" / "Tessavon";
    auto window = open({});
    Screenshot untouched = window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    window->key("Tab");  // from the checked card to Next
    // With the keyboard in use the focus ring shows: a dark ring inset by 3 in the primary button's face.
    Screenshot focused = window->shot("version-focus");
    EXPECT_TRUE(untouched.has(599, 623, palette::accent));
    const Pixel ring = focused.at(599, 623);
    EXPECT_LT(ring.r + ring.g + ring.b, 200) << ring;
    EXPECT_TRUE(focused.has(654, 612, palette::accent)) << "the face inside the ring";
    window->key("Return");
    window->wait_for("disc", [](const Screenshot& s) { return page_shown(s, 1); });

    // Browse...: the in-window browser opens at home with the parent first, then Discs/.
    window->key("shift+Tab");
    window->key("shift+Tab");
    window->key("Return");
    window->wait_for("disc-browser", [](const Screenshot& s) { return shaded(s); });
    window->key("Down");
    window->key("Return");
    window->key("Down");
    window->shot("disc-browser-discs");
    window->key("Return");
    window->wait_for("disc-chosen", [](const Screenshot& s) { return page_shown(s, 1); });
    window->key("Tab");  // Browse... -> Back -> Next
    window->key("Tab");
    window->key("Return");

    window->wait_for("location", [](const Screenshot& s) { return page_shown(s, 2); });
    // Next -> Back -> the menu entry card -> Browse... -> the edit box (no Steam here: its card is disabled).
    for (int i = 0; i < 4; ++i) window->key("shift+Tab");
    window->key("ctrl+a");
    window->type(destination.string());
    window->shot("location-typed");
    window->key("Return");  // Enter in the edit box is Next

    window->wait_for("review", [](const Screenshot& s) { return page_shown(s, 3); });
    window->key("Return");  // Create folder
    Screenshot end = window->wait_for(
        "ready", [](const Screenshot& s) { return result_icon(s, palette::success_fill, palette::success); }, 120s);
    for (int step = 0; step < 5; ++step) EXPECT_FALSE(on_page(end, step)) << "all steps are complete";
    window->key("Return");  // Finish
    EXPECT_EQ(window->exit_code(), std::optional<std::uint32_t>(0)) << window->output();
    expect_verified(destination);
}

TEST_F(WizardWindowTest, TheMouseAloneInstallsThePortableFolder) {
    if (!testing_support::has_room_for_an_installation(scratch_.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    auto window = open({});
    window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    window->click(primary_x, footer_y);
    window->wait_for("disc", [](const Screenshot& s) { return page_shown(s, 1); });

    // The browser opens at home: "..", then Discs/; in Discs, "..", then the disc image.
    window->click(browse_x, browse_y);
    window->wait_for("disc-browser", [](const Screenshot& s) { return shaded(s); });
    window->click(534, 172, 2);
    window->click(534, 172, 2);
    window->wait_for("disc-chosen", [](const Screenshot& s) { return page_shown(s, 1); });
    window->click(primary_x, footer_y);

    // The folder browser starts where the proposed destination would be; Home, then Games/ and Select folder.
    window->wait_for("location", [](const Screenshot& s) { return page_shown(s, 2); });
    window->click(browse_x, browse_y);
    window->wait_for("folder-browser", [](const Screenshot& s) { return shaded(s); });
    window->click(152, 145);
    window->click(534, 200);
    window->shot("folder-browser-home");
    window->click(630, 608);  // Select folder
    window->wait_for("location-chosen", [](const Screenshot& s) { return page_shown(s, 2); });
    window->click(primary_x, footer_y);

    window->wait_for("review", [](const Screenshot& s) { return page_shown(s, 3); });
    window->click(primary_x, footer_y);
    window->wait_for(
        "ready", [](const Screenshot& s) { return result_icon(s, palette::success_fill, palette::success); }, 120s);
    window->click(primary_x, footer_y);  // Finish
    EXPECT_EQ(window->exit_code(), std::optional<std::uint32_t>(0)) << window->output();
    expect_verified(home_ / "Games");
}

TEST_F(WizardWindowTest, ANotSupportedDiscShowsTheDiscMessageAndStaysOnThePage) {
    testing_support::put_file(work_ / "holiday.iso", std::string(40000, 'x'));
    auto window = open({"--iso", (work_ / "holiday.iso").string()});
    window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    window->click(primary_x, footer_y);
    window->wait_for("disc", [](const Screenshot& s) { return page_shown(s, 1); });
    window->click(primary_x, footer_y);
    window->wait_for("disc-message", [](const Screenshot& s) { return shaded(s); });
    window->key("Return");  // OK
    window->wait_for("disc-again", [](const Screenshot& s) { return page_shown(s, 1); });
    EXPECT_TRUE(window->running());
}

TEST_F(WizardWindowTest, CancelOnTheLocationPageClosesWithExitCodeZero) {
    auto window = open({"--iso", disc_.string()});
    window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    window->click(primary_x, footer_y);
    window->wait_for("disc", [](const Screenshot& s) { return page_shown(s, 1); });
    window->click(primary_x, footer_y);
    window->wait_for("location", [](const Screenshot& s) { return page_shown(s, 2); });
    window->click(cancel_x, footer_y);
    EXPECT_EQ(window->exit_code(), std::optional<std::uint32_t>(0)) << window->output();
}

// The children of a process, from every one of its threads.
std::vector<int> children_of(int process) {
    std::vector<int> children;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(process) + "/task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream list(it->path() / "children");
        for (int child = 0; list >> child;) children.push_back(child);
    }
    return children;
}

// Holds every movie worker the installation starts (each the moment it appears, for a second after the first),
// so the cancel meets a run that is surely under way: the game data is in the folder, the movie stage waits.
std::vector<int> hold_movie_workers(int setup, std::chrono::seconds timeout) {
    std::vector<int> held;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int child : children_of(setup)) {
            if (std::find(held.begin(), held.end(), child) != held.end()) continue;
            // Only once it runs the worker: stopped between fork and exec, it would hold its parent's spawn too.
            std::ifstream command_line("/proc/" + std::to_string(child) + "/cmdline");
            const std::string words((std::istreambuf_iterator<char>(command_line)), std::istreambuf_iterator<char>());
            if (words.find("--convert-movie") == std::string::npos) continue;
            if (testing_support::run_tool("/bin/kill", {"-STOP", std::to_string(child)}).exit_code != 0) continue;
            if (held.empty()) deadline = std::chrono::steady_clock::now() + 1s;
            held.push_back(child);
        }
        std::this_thread::sleep_for(1ms);
    }
    return held;
}

TEST_F(WizardWindowTest, ACancelledInstallationLeavesTheFolderAsItWasAndExitsWithOne) {
    if (!testing_support::has_room_for_an_installation(scratch_.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const fs::path destination = scratch_ / "Tessavon";
    testing_support::put_file(destination / "notes.txt", "my own notes\n");
    testing_support::put_file(destination / "saves" / "slot1.dat", "saved game");
    const testing_support::TreeSnapshot before = testing_support::snapshot_tree(destination);

    std::unique_ptr<SetupWindow> window;
    {
        // Every movie worker waits a minute before its first file call, so none can end before it is held and
        // the cancel surely meets the movie stage at 75% (the demo's movies take a fraction of a second).
        const std::string sanitizer = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        const std::string shim = (fs::path(TESSAVON_BIN_DIR) / "libtessavon-fault-shim.so").string();
        testing_support::ScopedVariable preload{"LD_PRELOAD", shim.c_str()};
        testing_support::ScopedVariable pause{"TESSAVON_FAULT_WORKER_PAUSE_MS", "60000"};
        // The shim comes before the sanitizer runtime in the load order; that is harmless here.
        std::optional<testing_support::ScopedVariable> link_order;
        if (!sanitizer.empty()) link_order.emplace("ASAN_OPTIONS", (sanitizer + ":verify_asan_link_order=0").c_str());
        window = open({"--iso", disc_.string(), "--destination", destination.string()});
    }
    window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    for (int page = 1; page <= 3; ++page) {
        window->click(primary_x, footer_y);
        window->wait_for("page-" + std::to_string(page), [page](const Screenshot& s) { return page_shown(s, page); });
    }
    window->click(primary_x, footer_y);  // Create folder
    const std::vector<int> workers = hold_movie_workers(window->process_id(), 60s);
    ASSERT_FALSE(workers.empty()) << "no movie worker started";
    Screenshot installing = window->wait_for("installing", [](const Screenshot& s) { return page_shown(s, 4); });
    EXPECT_NE(testing_support::snapshot_tree(destination), before) << "the game data is being installed";

    // The movie stage starts at 75%: the bar (266, 231)-(846, 239) is filled 435 pixels, then the track.
    EXPECT_TRUE(installing.has(600, 235, palette::accent));
    EXPECT_TRUE(installing.has(699, 235, palette::accent));
    EXPECT_TRUE(installing.has(703, 235, palette::track));
    EXPECT_TRUE(installing.has(840, 235, palette::track));

    // Back and the primary button are both disabled while installing, and look alike: the face mixes what is
    // around the buttons with the secondary face, the border is the separator colour.
    for (auto [dx, dy] : {std::pair{10, 4}, {100, 30}, {58, 0}, {0, 18}, {115, 18}, {58, 35}}) {
        EXPECT_EQ(installing.at(470 + dx, 605 + dy), installing.at(596 + dx, 605 + dy)) << dx << ", " << dy;
    }
    const Pixel around = installing.at(465, 620);
    EXPECT_TRUE(installing.has(606, 609, blend(Colour{around.r, around.g, around.b}, palette::face, 120)));
    EXPECT_TRUE(installing.has(654, 605, palette::separator));

    window->key("Escape");
    window->wait_for("cancel-question", [](const Screenshot& s) { return shaded(s); });
    window->key("Return");  // Yes
    Screenshot end = window->wait_for(
        "cancelled", [](const Screenshot& s) { return result_icon(s, palette::warning_fill, palette::warning); },
        60s);
    EXPECT_TRUE(end.has(33, 147 + 52 * 4, palette::warning_fill)) << "the installing step shows the warning";
    EXPECT_EQ(testing_support::snapshot_tree(destination), before);
    window->key("Return");  // Close
    EXPECT_EQ(window->exit_code(), std::optional<std::uint32_t>(1)) << window->output();
    for (int worker : workers) testing_support::run_tool("/bin/kill", {"-KILL", std::to_string(worker)});
}

// The disc image goes away between the review and the install, so the installation fails at its first step.
TEST_F(WizardWindowTest, AFailedInstallationShowsTheFailureIconAndExitsWithOne) {
    const fs::path disc = work_ / "disc.iso";
    fs::copy_file(disc_, disc);
    auto window = open({"--iso", disc.string(), "--destination", (scratch_ / "Tessavon").string()});
    window->wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    for (int page = 1; page <= 3; ++page) {
        window->click(primary_x, footer_y);
        window->wait_for("page-" + std::to_string(page), [page](const Screenshot& s) { return page_shown(s, page); });
    }
    fs::remove(disc);
    window->click(primary_x, footer_y);
    Screenshot end = window->wait_for(
        "failed", [](const Screenshot& s) { return result_icon(s, palette::failure_fill, palette::failure); }, 60s);
    EXPECT_FALSE(result_icon(end, palette::success_fill, palette::success));
    EXPECT_TRUE(end.has(33, 147 + 52 * 4, palette::failure_fill)) << "the installing step shows the cross";
    window->click(primary_x, footer_y);  // Close
    EXPECT_EQ(window->exit_code(), std::optional<std::uint32_t>(1)) << window->output();
    EXPECT_FALSE(fs::exists(scratch_ / "Tessavon" / "data"));
}

}  // namespace
}  // namespace tessavon::setup
