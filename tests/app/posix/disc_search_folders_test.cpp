// The places the disc search looks in, from a player's home as the desktop names its folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/disc_search.h"
#include "app/setup_executable.h"
#include "support/build_outputs.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

TEST(DiscSearchFolders, SetupsFoldersTheWorkingFolderDownloadsDesktopAndHomeComeFirstInThatOrder) {
    ScratchFolder scratch;
    const fs::path home = scratch / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(scratch / "work");
    struct Case {
        std::string user_dirs;  // the home's user-dirs.dirs, none when empty
        fs::path downloads;
        fs::path desktop;
    };
    // Without a user-dirs.dirs file the search falls back to Downloads and Desktop under the home.
    // With one, its names win and $HOME in them stands for the home: "$HOME/Bureau" must come back
    // as home / "Bureau".
    const Case cases[] = {
        {"", home / "Downloads", home / "Desktop"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", home / "Téléchargements",
         home / "Bureau"},
    };
    const fs::path previous = fs::current_path();
    fs::current_path(scratch / "work");
    for (const Case& c : cases) {
        // Set anew for each case, before the search runs. A desktop setting of the machine running
        // the test would otherwise move the folders away from the ones expected here.
        ScopedVariable home_variable{"HOME", home.c_str()};
        ScopedVariable config{"XDG_CONFIG_HOME", nullptr};
        ScopedVariable desktop{"XDG_DESKTOP_DIR", nullptr};
        ScopedVariable downloads{"XDG_DOWNLOAD_DIR", nullptr};
        // An empty user_dirs means no file, so one left by an earlier case has to go first,
        // whatever the order of the cases.
        fs::remove(home / ".config/user-dirs.dirs");
        if (!c.user_dirs.empty()) put_file(home / ".config/user-dirs.dirs", c.user_dirs);
        const fs::path executable_folder = setup_executable_path().parent_path();
        const std::vector<fs::path> expected = {executable_folder, executable_folder.parent_path(), scratch / "work",
                                                c.downloads, c.desktop, home};
        const std::vector<fs::path> folders = disc_search_folders();
        // Fatal, because the next line takes begin() + expected.size(), which must not run past
        // the end of a shorter list.
        ASSERT_GE(folders.size(), expected.size());
        EXPECT_EQ(std::vector<fs::path>(folders.begin(), folders.begin() + expected.size()), expected);
        // Then only drives, each the top folder of a mount.
        for (std::size_t i = expected.size(); i < folders.size(); ++i) {
            const std::string text = folders[i].string();
            EXPECT_TRUE(text.starts_with("/run/media/") || text.starts_with("/media/")) << text;
        }
    }
    fs::current_path(previous);
}

TEST(ProposeDiscImage, ThePlayersDiscInDownloadsIsProposedUnderItsOwnName) {
    ScratchFolder scratch;
    const fs::path home = scratch / "home";
    put_file(home / "Downloads/Tessavon (Europe).iso", std::string(70000, 'x'));
    fs::create_directories(scratch / "work");
    // The other image beside it is 70000 bytes of x. Both names contain the game's name, so
    // content has to decide.
    fs::copy_file(demo_folder / "Tessavon.iso", home / "Downloads/Tessavon (USA).iso");
    ScopedVariable home_variable{"HOME", home.c_str()};
    ScopedVariable config{"XDG_CONFIG_HOME", nullptr};
    ScopedVariable downloads{"XDG_DOWNLOAD_DIR", nullptr};
    const fs::path previous = fs::current_path();
    fs::current_path(scratch / "work");
    // The digest is the demo disc's own, read from the build's outputs, so the test does not
    // depend on which disc the build supports.
    const std::string digest = file_text(demo_folder / "elf_sha256.txt");
    EXPECT_EQ(propose_disc_image(digest), home / "Downloads/Tessavon (USA).iso");
    // Under the fixed name, in the working folder, it comes first without any disc being opened.
    put_file(scratch / "work/Tessavon.iso", "not even a disc");
    EXPECT_EQ(propose_disc_image(digest), scratch / "work/Tessavon.iso");
    fs::current_path(previous);
}

}  // namespace
}  // namespace tessavon::setup
