// The real tessavon-setup installing the Steam Deck version on this device with its Steam and menu entries, read
// back by python3-vdf and started through GLib's and KDE's launchers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/files.h"
#include "core/json.h"
#include "install/destination.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// Runs a script with the vdf module loaded and returns what it printed. Paths and JSON travel as
// arguments, the first being sys.argv[1], so quotes and spaces in them need no escaping inside the
// script. A failed run is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string python(const std::string& script, const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> options = {"-c", "import sys, json, vdf\n" + script};
    options.insert(options.end(), arguments.begin(), arguments.end());
    const ChildRun run = run_child("/usr/bin/python3", options, folder);
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    return run.output;
}

TEST(DeviceShortcutsEndToEnd, SetupAddsTheGameToSteamAndTheMenuAndBothLaunchersStartIt) {
    ScratchFolder scratch;
    const fs::path home = scratch / "home";
    // Moving HOME and clearing XDG_DATA_HOME sends the Steam, menu and icon files below the
    // scratch folder instead of into the account that runs the tests.
    ScopedVariable home_variable("HOME", home.c_str());
    ScopedVariable data("XDG_DATA_HOME", nullptr);
    // Lets the KDE launcher, a Qt program, start without a display.
    ScopedVariable qt("QT_QPA_PLATFORM", "offscreen");
    if (!testing_support::has_room_for_an_installation(scratch.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;

    const fs::path shortcuts = home / ".local/share/Steam/userdata/77777/config/shortcuts.vdf";
    // The third entry has the game's name but another Exe. It must be kept as it is, so the new
    // entry gets key "3" instead of replacing key "2". The negative appid and the LastPlayTime
    // check that values of other programs survive the rewrite.
    const Json existing = Json::parse(R"({"shortcuts": {
        "0": {"appid": -1000, "AppName": "Emulator", "Exe": "\"/usr/bin/emu\"", "tags": {"0": "retro"}},
        "1": {"AppName": "Browser", "Exe": "\"/usr/bin/firefox\"", "LastPlayTime": 1700000000, "tags": {}},
        "2": {"AppName": "Tessavon", "Exe": "\"/media/old/Tessavon/launch.sh\"", "tags": {}}}})");
    fs::create_directories(shortcuts.parent_path());
    // The starting file is written by python3-vdf, not by setup's own code, so setup has to read a
    // file that another implementation produced.
    python("open(sys.argv[1], 'wb').write(vdf.binary_dumps(json.loads(sys.argv[2])))",
           {shortcuts.string(), existing.dump()}, scratch.path());

    // Spaces, a quote, a dollar and non-ASCII letters (a double quote is refused by the Steam entry alone).
    const fs::path game = home / "Games/Tessavon 'été' $x ゲーム";
    const fs::path report = scratch / "report.json";
    const ChildRun run = run_child(setup_program,
                                   {"--install", "--iso", (demo_folder / "Tessavon.iso").string(), "--destination",
                                    game.string(), "--add-to-steam", "--menu-entry", "--report", report.string()},
                                   scratch.path());
    // Everything below reads what this run installed, so a failure ends the test here.
    ASSERT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_EQ(read_json_file(report).at("warnings"), Json::array());
    const fs::path menu = home / ".local/share/applications/tessavon.desktop";
    const fs::path icon = home / ".local/share/icons/hicolor/scalable/apps/tessavon.svg";
    // The installation records the three files it wrote outside the game folder. JSON arrays
    // compare in order, so the Steam file comes first, then the menu entry, then the icon.
    EXPECT_EQ(read_json_file(game / "installation.json").at("shortcuts"),
              (Json{shortcuts.string(), menu.string(), icon.string()}));

    const Json read_back = Json::parse(python("print(json.dumps(vdf.binary_loads(open(sys.argv[1], 'rb').read())))",
                                              {shortcuts.string()}, scratch.path()));
    Json entries = read_back.at("shortcuts");
    ASSERT_EQ(entries.size(), 4u) << entries;
    // This is a copy, so it stays valid when the entry is erased on the next line. What then
    // remains must equal the three original entries exactly.
    const Json ours = entries.at("3");
    entries.erase("3");
    EXPECT_EQ(entries, existing.at("shortcuts"));
    EXPECT_EQ(ours.at("AppName"), "Tessavon");
    // Exe and StartDir are stored inside double quotes, which keeps a path with spaces in one
    // piece. This is also why a double quote in the folder name cannot be accepted for this entry.
    EXPECT_EQ(ours.at("Exe"), "\"" + (game / "launch.sh").string() + "\"");
    EXPECT_EQ(ours.at("StartDir"), "\"" + game.string() + "\"");

    // The entry points at the installed launcher; a stand-in in its place shows where each launcher started it.
    EXPECT_EQ(file_text(game / "launch.sh"), file_text(demo_runtime / "program/linux/launch.sh"));
    const fs::path marker = scratch / "ran.txt";
    put_file(game / "launch.sh", "#!/bin/sh\npwd > '" + marker.string() + "'\n");
    // The launchers run the script as a program, so it needs the execute permission.
    fs::permissions(game / "launch.sh", fs::perms::owner_all);
    const std::vector<std::vector<std::string>> launchers = {{"/usr/bin/gio", "launch"},
                                                             {"/usr/bin/kioclient5", "exec"}};
    for (const auto& launcher : launchers) {
        // Without this the second launcher could pass on the marker that the first one left.
        fs::remove(marker);
        const ChildRun opened = run_child(launcher[0], {launcher[1], menu.string()}, scratch.path());
        EXPECT_EQ(opened.exit_code, 0u) << launcher[0] << ": " << opened.output;
        // A launcher may return before the script has run, so this waits up to 300 x 100 ms = 30
        // seconds. The size is checked too, because the shell creates the marker before pwd writes
        // to it.
        for (int i = 0; i < 300 && !(fs::exists(marker) && fs::file_size(marker) > 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A marker that never appeared compares as empty text and fails with the launcher's name.
        // The added newline is the one that pwd prints.
        EXPECT_EQ(fs::exists(marker) ? file_text(marker) : "", game.string() + "\n") << launcher[0];
    }
}

}  // namespace
}  // namespace tessavon::setup
