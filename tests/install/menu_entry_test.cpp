// The applications-menu entry in fake home folders: valid, started by the desktops' own launchers, and owned.
#include "install/menu_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/error.h"
#include "support/child_run.h"
#include "support/error_message.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// Members are initialised in the order they are declared, so `home` must stay first: the variables
// and paths below it are built from its path. create_menu_entry is given only the game folder and
// finds the home folder through the environment.
struct MenuHome {
    ScratchFolder home;
    ScopedVariable variable{"HOME", home.path().c_str()};
    // Without a value here the entry goes to .local/share under HOME. A value inherited from the
    // tester's own session would send it elsewhere, as FollowsXdgDataHome shows.
    ScopedVariable data{"XDG_DATA_HOME", nullptr};
    // KDE's launcher needs no display to start a program, only a Qt platform to load.
    ScopedVariable qt{"QT_QPA_PLATFORM", "offscreen"};
    fs::path entry = home / ".local/share/applications/tessavon.desktop";
    // Spaces, both quotes, a dollar, a backslash and non-ASCII letters: each one special somewhere.
    fs::path game = home / "Jeux \"spéciaux\" 'ça' $HOME a\\b ゲーム";
    // Outside the game folder, whose quotes would break the quoting in put_launcher.
    fs::path marker = home / "ran.txt";
    fs::path icon = home / ".local/share/icons/hicolor/scalable/apps/tessavon.svg";

    // A stand-in for the game's launcher that writes the folder it was started in.
    void put_launcher() const {
        // The shell takes the marker's path literally between single quotes, so that path must
        // hold no single quote itself.
        put_file(game / "launch.sh", "#!/bin/sh\npwd > '" + marker.string() + "'\n");
        // Replaces the mode with read, write and execute for the owner; without the execute bit no
        // launcher could start the script.
        fs::permissions(game / "launch.sh", fs::perms::owner_all);
    }

    // A launcher may return before the script has run, so this polls up to 300 times, 100 ms
    // apart, about 30 seconds in all. It waits for content and not for the file, because the shell
    // creates the file empty before pwd writes to it. If no marker appears the result is empty.
    std::string wait_for_marker() const {
        for (int i = 0; i < 300 && file_size_or_zero() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return fs::exists(marker) ? file_text(marker) : std::string();
    }

    // A missing marker is the normal state while waiting, so the overload that reports errors
    // instead of throwing is used and an error counts as 0.
    std::uintmax_t file_size_or_zero() const {
        std::error_code error;
        std::uintmax_t size = fs::file_size(marker, error);
        return error ? 0 : size;
    }
};

TEST(MenuEntry, IsValidAndStartsTheGameInItsFolderThroughGioAndKio) {
    MenuHome home;
    home.put_launcher();
    EXPECT_EQ(create_menu_entry(home.game), (std::vector<std::string>{home.entry.string(), home.icon.string()}));

    const ChildRun validation = run_child("/usr/bin/desktop-file-validate", {home.entry.string()}, home.home.path());
    EXPECT_EQ(validation.exit_code, 0u) << validation.output;
    // The validator can print warnings and still exit with 0, so silence is checked too.
    EXPECT_EQ(validation.output, "");

    const std::vector<std::vector<std::string>> launchers = {{"/usr/bin/gio", "launch"},
                                                             {"/usr/bin/kioclient5", "exec"}};
    for (const auto& launcher : launchers) {
        // Otherwise the second launcher could pass on the marker left by the first. Removing a
        // file that is not there is no error.
        fs::remove(home.marker);
        const ChildRun run = run_child(launcher[0], {launcher[1], home.entry.string()}, home.home.path());
        EXPECT_EQ(run.exit_code, 0u) << launcher[0] << ": " << run.output;
        EXPECT_EQ(home.wait_for_marker(), home.game.string() + "\n") << launcher[0] << ": " << run.output;
    }
}

TEST(MenuEntry, TheIconIsOursInTheUserIconThemeUnlessTheUserHasOneOfThatName) {
    MenuHome home;
    create_menu_entry(home.game);
    // The line feeds on both sides pin the whole line: a theme name, not a path or a longer name.
    EXPECT_NE(file_text(home.entry).find("\nIcon=tessavon\n"), std::string::npos) << file_text(home.entry);
    // Python's XML parser as an independent reader: one 256 x 256 SVG picture.
    const ChildRun parsed = run_child(
        "/usr/bin/python3",
        {"-c",
         "import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); print(r.tag, r.get('width'))",
         home.icon.string()},
        home.home.path());
    EXPECT_EQ(parsed.output, "{http://www.w3.org/2000/svg}svg 256\n");

    put_file(home.icon, "<svg>the user's own</svg>");
    // The entry is ours and is written again, but the returned list leaves out an icon with other
    // content.
    EXPECT_EQ(create_menu_entry(home.game), (std::vector<std::string>{home.entry.string()}));
    EXPECT_EQ(file_text(home.icon), "<svg>the user's own</svg>");
}

TEST(MenuEntry, AFolderWithAPercentSignIsRefusedSinceNoLauncherCouldStartIt) {
    MenuHome home;
    EXPECT_EQ(thrown_message<SetupError>([&] { create_menu_entry(home.home / "100% game"); }),
              "The applications menu cannot start a game from a folder whose path holds a percent sign");
    EXPECT_FALSE(fs::exists(home.entry));
}

TEST(MenuEntry, FollowsXdgDataHome) {
    MenuHome home;
    ScopedVariable data("XDG_DATA_HOME", (home.home / "data").c_str());
    EXPECT_EQ(create_menu_entry(home.game),
              (std::vector<std::string>{(home.home / "data/applications/tessavon.desktop").string(),
                                        (home.home / "data/icons/hicolor/scalable/apps/tessavon.svg").string()}));
}

TEST(MenuEntry, OursIsRewrittenAndAnotherInstallationsIsLeftAlone) {
    MenuHome home;
    create_menu_entry(home.game);
    const std::string ours = file_text(home.entry);
    // An older entry of ours: the same command, other lines.
    const std::string exec_line =
        ours.substr(ours.find("\nExec="), ours.find('\n', ours.find("\nExec=") + 1) - ours.find("\nExec="));
    // `exec_line` begins with its line feed and stops before the next one, hence no separator in
    // front and one added behind.
    put_file(home.entry, "[Desktop Entry]\nName=Old" + exec_line + "\n");
    create_menu_entry(home.game);
    EXPECT_EQ(file_text(home.entry), ours);

    const std::string cases[] = {
        "[Desktop Entry]\nType=Application\nName=Tessavon\nExec=\"/other/place/launch.sh\"\n",
        // Linux names differ by letter case: another folder.
        "[Desktop Entry]\nExec=\"" + (home.home / "jeux/launch.sh").string() + "\"\n",
        "[Desktop Entry]\nName=No command\n",
    };
    for (const std::string& other : cases) {
        put_file(home.entry, other);
        EXPECT_EQ(thrown_message<SetupError>([&] { create_menu_entry(home.game); }),
                  "An existing Tessavon shortcut points to another installation");
        EXPECT_EQ(file_text(home.entry), other);
    }

    fs::remove(home.entry);
    // The link's target does not exist, so a plain existence check, which follows links, would
    // report the name as free and a write would create the target.
    fs::create_symlink(home.home / "elsewhere.desktop", home.entry);
    EXPECT_EQ(thrown_message<SetupError>([&] { create_menu_entry(home.game); }),
              "Existing shortcut cannot be inspected");
    EXPECT_FALSE(fs::exists(home.home / "elsewhere.desktop"));
}

}  // namespace
}  // namespace tessavon::setup
