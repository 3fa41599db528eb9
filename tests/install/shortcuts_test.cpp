// Shortcuts as desktop entries in temporary home folders: created, rewritten, refused.
#include "install/shortcuts.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/error_message.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// A home folder of its own, with every XDG variable that could point elsewhere cleared.
struct Home {
    // Declared first because members are built in order and `home` takes its value from this path.
    ScratchFolder folder;
    ScopedVariable home{"HOME", folder.path().c_str()};
    ScopedVariable data{"XDG_DATA_HOME", nullptr};
    ScopedVariable desktop{"XDG_DESKTOP_DIR", nullptr};
    ScopedVariable config{"XDG_CONFIG_HOME", nullptr};

    // The two default locations, valid while the XDG variables are cleared and no user-dirs.dirs
    // names another desktop folder.
    fs::path desktop_entry() const { return folder / "Desktop/Tessavon.desktop"; }
    fs::path menu_entry() const { return folder / ".local/share/applications/Tessavon/Tessavon.desktop"; }
};

// Finds the value of a key that starts a line. The leading newline keeps "Name" from matching
// inside "GenericName=", and it also means a key on the very first line is not found. A missing
// key gives an empty string.
std::string entry_line(const std::string& entry, const std::string& key) {
    std::size_t start = entry.find("\n" + key + "=");
    if (start == std::string::npos) return {};
    // Skips the newline, the key and the equals sign: for "Type" that is 4 + 2 = 6 characters.
    start += key.size() + 2;
    // If the last line has no newline, find returns npos and the count becomes huge, so substr
    // stops at the end of the text.
    return entry.substr(start, entry.find('\n', start) - start);
}

const char* another_installation = "An existing Tessavon shortcut points to another installation";

}  // namespace

TEST(CreateShortcuts, WritesDesktopThenMenuEntriesPointingAtTheInstallation) {
    Home home;
    fs::path folder = home.folder / "Games/Tessavon";
    std::vector<std::string> written = create_shortcuts(folder, true, true);
    // The order matters as well as the paths: desktop first, menu second. A mismatch stops the
    // test before the loop reads files that may not exist.
    ASSERT_EQ(written, (std::vector<std::string>{home.desktop_entry().string(), home.menu_entry().string()}));
    for (const fs::path& entry_path : {home.desktop_entry(), home.menu_entry()}) {
        std::string entry = file_text(entry_path);
        EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n")) << entry;
        EXPECT_EQ(entry_line(entry, "Type"), "Application");
        EXPECT_EQ(entry_line(entry, "Name"), "Tessavon");
        // Exec is a command line, so the program is quoted there, while Path and Icon hold the
        // bare path.
        EXPECT_EQ(entry_line(entry, "Exec"), "\"" + (folder / "tessavon.exe").string() + "\"");
        EXPECT_EQ(entry_line(entry, "Path"), folder.string());
        EXPECT_EQ(entry_line(entry, "Icon"), (folder / "tessavon.exe").string());
    }
    // With both options off the result is empty even though both entries now exist.
    EXPECT_TRUE(create_shortcuts(folder, false, false).empty());
}

TEST(CreateShortcuts, NothingIsTouchedWithBothOptionsOff) {
    Home home;
    EXPECT_TRUE(create_shortcuts(home.folder / "Game", false, false).empty());
    // Stricter than the empty result: not even a Desktop or .local folder may have been made.
    EXPECT_TRUE(fs::is_empty(home.folder.path()));
}

TEST(CreateShortcuts, FollowsTheXdgFolders) {
    Home home;
    // Set after Home cleared the same variable, so this value is the one in force until the test
    // ends.
    ScopedVariable data("XDG_DATA_HOME", (home.folder / "data-home").c_str());
    // XDG_CONFIG_HOME is cleared, so the settings are looked up in .config below HOME. The content
    // checks that a comment line is skipped and that $HOME is expanded, giving Bureau inside the
    // temporary home.
    put_file(home.folder / ".config/user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(create_shortcuts(home.folder / "Game", true, true),
              (std::vector<std::string>{(home.folder / "Bureau/Tessavon.desktop").string(),
                                        (home.folder / "data-home/applications/Tessavon/Tessavon.desktop").string()}));
    // The settings file still says Bureau, so getting Escritorio shows that the environment
    // variable takes precedence over the file.
    ScopedVariable desktop("XDG_DESKTOP_DIR", (home.folder / "Escritorio").c_str());
    EXPECT_EQ(create_shortcuts(home.folder / "Game", true, false),
              (std::vector<std::string>{(home.folder / "Escritorio/Tessavon.desktop").string()}));
}

TEST(CreateShortcuts, RewritesOurOwnShortcutEvenInAnotherLetterCase) {
    Home home;
    fs::path folder = home.folder / "Games/Tessavon";
    create_shortcuts(folder, true, true);
    // The old entry differs from a fresh one in letter case and carries an extra argument. Neither
    // may make it look like another installation, and the changed Name shows below that the file
    // really was rewritten.
    put_file(home.desktop_entry(), "[Desktop Entry]\nName=Old\nExec=\"" +
                                       (home.folder / "GAMES/tessavon/TESSAVON.EXE").string() + "\" --fullscreen\n");
    EXPECT_EQ(create_shortcuts(folder, true, true).size(), 2u);
    EXPECT_EQ(entry_line(file_text(home.desktop_entry()), "Name"), "Tessavon");
}

TEST(CreateShortcuts, RefusesAnotherInstallationsShortcutAfterMakingTheDesktopOne) {
    Home home;
    fs::path folder = home.folder / "Games/Tessavon";
    // Leaves a menu entry for the other folder and no desktop entry, so the next call succeeds
    // with the first shortcut and is refused at the second.
    create_shortcuts(home.folder / "Other", false, true);
    std::string foreign = file_text(home.menu_entry());
    EXPECT_EQ(thrown_message<SetupError>([&] { create_shortcuts(folder, true, true); }), another_installation);
    EXPECT_EQ(file_text(home.menu_entry()), foreign);
    // The desktop entry written before the refusal stays: create_shortcuts does not undo its
    // earlier work when it throws.
    EXPECT_EQ(entry_line(file_text(home.desktop_entry()), "Path"), folder.string());

    // Entries without a readable program of ours count as another installation's too.
    for (const char* content : {"[Desktop Entry]\nName=Tessavon\n", "[Other Group]\nExec=tessavon.exe\n", ""}) {
        // Replaces the valid desktop entry with one that has no Exec, one whose Exec sits in a
        // different group, and finally an empty file.
        put_file(home.desktop_entry(), content);
        EXPECT_EQ(thrown_message<SetupError>([&] { create_shortcuts(folder, true, false); }), another_installation)
            << content;
        // A refusal must leave the existing file as it was, byte for byte.
        EXPECT_EQ(file_text(home.desktop_entry()), content);
    }
}

TEST(CreateShortcuts, ExistingLinksAndFoldersCannotBeInspected) {
    Home home;
    fs::path folder = home.folder / "Game";
    fs::create_directories(home.folder / "Desktop");
    // The link's target names this very installation, so the refusal can only come from the entry
    // being a link, not from its content.
    put_file(home.folder / "elsewhere.desktop",
             "[Desktop Entry]\nExec=\"" + (folder / "tessavon.exe").string() + "\"\n");
    fs::create_symlink(home.folder / "elsewhere.desktop", home.desktop_entry());
    EXPECT_EQ(thrown_message<SetupError>([&] { create_shortcuts(folder, true, false); }),
              "Existing shortcut cannot be inspected");
    // Removes the link and not its target, freeing the name for a folder.
    fs::remove(home.desktop_entry());
    fs::create_directories(home.desktop_entry());
    EXPECT_EQ(thrown_message<SetupError>([&] { create_shortcuts(folder, true, false); }),
              "Existing shortcut cannot be inspected");
}

TEST(CreateShortcuts, QuotesFolderNamesSoTheyCannotChangeTheCommand) {
    Home home;
    // The real folder name holds quotes, a dollar sign, backticks, a percent sign and one
    // backslash, all of which mean something in an Exec line.
    fs::path folder = home.folder / "Games/My \"Tessavon\" $HOME `id` 100% back\\slash";
    create_shortcuts(folder, true, false);
    std::string entry = file_text(home.desktop_entry());
    // Escaping happens twice: once for the quoted argument and once for the string value in the
    // file. A quote thus becomes two backslashes and a quote, and the single backslash becomes
    // two, then four. The percent sign is doubled because a single one starts a field code.
    std::string expected_exec =
        "\"" + (home.folder / "Games/My \\\\\"Tessavon\\\\\" \\\\$HOME \\\\`id\\\\` 100%% back\\\\\\\\slash").string() +
        "/tessavon.exe\"";
    EXPECT_EQ(entry_line(entry, "Exec"), expected_exec);
    // Reading it back finds this same installation.
    EXPECT_EQ(create_shortcuts(folder, true, false).size(), 1u);
    // "Games/My" is the start of the longer folder name. Refusing it shows that the whole path is
    // compared and not just the part before the first space or quote.
    EXPECT_EQ(thrown_message<SetupError>([&] { create_shortcuts(home.folder / "Games/My", true, false); }),
              another_installation);
}

TEST(CreateShortcuts, WithoutAHomeThereIsNoShortcutFolder) {
    ScopedVariable home("HOME", nullptr);
    ScopedVariable data("XDG_DATA_HOME", nullptr);
    ScopedVariable desktop("XDG_DESKTOP_DIR", nullptr);
    // The two options are tried separately, so the desktop and the menu lookup each have to report
    // the missing home.
    EXPECT_EQ(thrown_message<SetupError>([] { create_shortcuts("/nowhere/Game", true, false); }),
              "Cannot locate shortcut folder");
    EXPECT_EQ(thrown_message<SetupError>([] { create_shortcuts("/nowhere/Game", false, true); }),
              "Cannot locate shortcut folder");
}
