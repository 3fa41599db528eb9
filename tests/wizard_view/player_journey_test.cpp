// A player's journey on a Steam Deck-like system: a 1280 x 800 screen with no window manager, a user who is not
// root, the disc as downloaded in ~/Downloads, Steam with a game in its library already. The real setup, driven
// by keys and clicks from the first page to the end, then the Steam library read with python3-vdf.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "wizard/paint.h"
#include "wizard/sdl/window_layout.h"
#include "wizard_view/window_session.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildRun;
using testing_support::Screenshot;

constexpr const char* player = "tessavon-player";

// The layout's place on the Deck's screen.
const sdl_view::WindowLayout deck = sdl_view::fit_layout(1280, 800);
int device_x(int x) { return deck.x + scale_layout(x, deck.dpi); }
int device_y(int y) { return deck.y + scale_layout(y, deck.dpi); }

bool on_page(const Screenshot& shot, int page) {
    return shot.width == 1280 && shot.has(device_x(33), device_y(147 + 52 * page), palette::accent);
}
bool shaded(const Screenshot& shot) {
    const testing_support::Pixel behind = shot.at(device_x(20), device_y(645));
    return behind.r < palette::footer.r && behind.g < palette::footer.g && behind.b < palette::footer.b;
}
bool page_shown(const Screenshot& shot, int page) { return on_page(shot, page) && !shaded(shot); }

ChildRun python(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> options = {"-c", script};
    options.insert(options.end(), arguments.begin(), arguments.end());
    return testing_support::run_tool("/usr/bin/python3", options);
}

// Steam's library of one user before setup: one non-Steam game, written by python3-vdf.
constexpr const char* write_library = R"(
import sys, vdf
library = {"shortcuts": {"0": {"appid": -1234567890, "AppName": "Another Game", "Exe": '"/opt/another/run.sh"',
           "StartDir": '"/opt/another"', "icon": "", "ShortcutPath": "", "LaunchOptions": "", "IsHidden": 0,
           "AllowDesktopConfig": 1, "AllowOverlay": 1, "OpenVR": 0, "Devkit": 0, "DevkitGameID": "",
           "DevkitOverrideAppID": 0, "LastPlayTime": 1700000000, "FlatpakAppID": "", "tags": {"0": "Favorites"}}}}
open(sys.argv[1], "wb").write(vdf.binary_dumps(library))
)";

// The library afterwards: the other game unchanged, then Tessavon running the installed launch.sh.
constexpr const char* read_library = R"(
import sys, vdf
library = vdf.binary_loads(open(sys.argv[1], "rb").read())["shortcuts"]
other, game = library["0"], library["1"]
assert len(library) == 2, library
assert other["AppName"] == "Another Game" and other["LastPlayTime"] == 1700000000 and other["tags"] == {"0": "Favorites"}, other
assert game["AppName"] == "Tessavon", game
assert game["Exe"] == '"' + sys.argv[2] + '/launch.sh"', game["Exe"]
assert game["StartDir"] == '"' + sys.argv[2] + '"', game["StartDir"]
print("ok")
)";

class PlayerJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run setup as another user";
        if (!testing_support::has_room_for_an_installation(scratch_.path()))
            GTEST_SKIP() << testing_support::no_room_for_an_installation;
        ChildRun id = testing_support::run_tool("/usr/bin/id", {"-u", player});
        if (id.exit_code != 0) {
            ChildRun add = testing_support::run_tool("/usr/sbin/useradd", {"--system", "--no-create-home", player});
            ASSERT_EQ(add.exit_code, 0u) << add.output;
            id = testing_support::run_tool("/usr/bin/id", {"-u", player});
        }
        uid_ = std::stoi(id.output);
        gid_ = std::stoi(testing_support::run_tool("/usr/bin/id", {"-g", player}).output);

        fs::create_directories(home_ / "Downloads");
        fs::copy_file(testing_support::demo_folder / "Tessavon.iso", home_ / "Downloads" / "Tessavon (USA).iso");
        fs::create_directories(library_.parent_path());
        ChildRun written = python(write_library, {library_.string()});
        ASSERT_EQ(written.exit_code, 0u) << written.output;
        ASSERT_EQ(testing_support::run_tool("/bin/chown", {"-R", std::to_string(uid_) + ":" + std::to_string(gid_), home_.string()})
                      .exit_code,
                  0u);
        fs::permissions(scratch_.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        // A copy the player can reach wherever the build folder is (a root-only home, for one).
        fs::create_directories(scratch_ / "setup");
        fs::copy_file(testing_support::setup_program, setup_);
        fs::permissions(scratch_ / "setup", fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        fs::permissions(setup_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }

    testing_support::ScratchFolder scratch_;
    fs::path home_ = scratch_ / "home";
    fs::path library_ = home_ / ".local/share/Steam/userdata/12345678/config/shortcuts.vdf";
    fs::path setup_ = scratch_ / "setup" / "tessavon-setup";
    int uid_ = 0;
    int gid_ = 0;
};

TEST_F(PlayerJourneyTest, FromTheFirstPageToTheGameInTheSteamLibrary) {
    testing_support::XvfbServer display("1280x800");
    testing_support::ScopedVariable home{"HOME", home_.c_str()};
    testing_support::ScopedVariable data_home{"XDG_DATA_HOME", nullptr};
    testing_support::ScopedVariable config_home{"XDG_CONFIG_HOME", nullptr};
    testing_support::ScopedVariable runtime{"XDG_RUNTIME_DIR", nullptr};
    testing_support::SetupWindow window(
        {}, home_, fs::path(TESSAVON_BINARY_DIR) / "wizard-screenshots" / "PlayerJourney",
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups"},
        setup_);

    window.wait_for("version", [](const Screenshot& s) { return page_shown(s, 0); });
    window.click(device_x(654), device_y(623));  // Next
    window.wait_for("disc", [](const Screenshot& s) { return page_shown(s, 1); });
    window.key("Return");  // the disc found in Downloads
    window.wait_for("location", [](const Screenshot& s) { return page_shown(s, 2); });
    window.key("Return");  // ~/Games/Tessavon, with Steam and the menu
    window.wait_for("review", [](const Screenshot& s) { return page_shown(s, 3); });
    window.click(device_x(654), device_y(623));  // Install
    window.shot("installing");  // the demo disc installs in a second or two: the progress or already the end
    window.wait_for(
        "ready", [](const Screenshot& s) { return s.has(device_x(272), device_y(161), palette::success_fill); }, 120s);
    window.key("Return");  // Finish (and launch the game)
    EXPECT_EQ(window.exit_code(), std::optional<std::uint32_t>(0)) << window.output();

    const fs::path game = home_ / "Games" / "Tessavon";
    ChildRun verify = testing_support::run_child(testing_support::setup_program,
                                                 {"--verify-installation", (game / "data").string()}, home_);
    EXPECT_EQ(verify.exit_code, 0u) << verify.output;
    ChildRun library = python(read_library, {library_.string(), game.string()});
    EXPECT_EQ(library.output, "ok\n");
    EXPECT_TRUE(fs::exists(home_ / ".local/share/applications/tessavon.desktop"));
    struct stat owner {};
    ASSERT_EQ(::stat((game / "launch.sh").c_str(), &owner), 0);
    EXPECT_EQ(owner.st_uid, static_cast<uid_t>(uid_)) << "installed as the player";
}

}  // namespace
}  // namespace tessavon::setup
