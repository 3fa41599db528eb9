// The wizard on a Linux host: the Steam Deck version installs on this device (its texts, the Steam and menu
// cards, the write probe of the location page, the end page with its launch), and a Windows version is a folder
// for a Windows PC that makes no shortcuts. A Windows host keeps its own pages (the other wizard tests).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/tree_snapshot.h"
#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;
using C = ControlId;

// Drives the wizard as if on a Linux host and compares what its scenes, options and launches hold
// with literal texts and values. The fixture's helpers make a wizard, walk it to a page and, where
// needed, play a scripted installation to its end; the tests then read cards, rows and texts out
// of the scene. Most tests loop over a table of cases with a new wizard for each row, so state
// kept in the fixture, such as `steam_found` or `launches`, has to be set or cleared per row, and
// each row closes its wizard before the next is made.
class EditionPagesTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        // Set after the base class's SetUp, so that nothing done there can replace it, and before
        // any test body makes a wizard.
        host = Host::linux_os;
    }

    // Makes a new wizard and goes forward one page at a time until `page` is reached; for page 0
    // the loop does not run and the wizard is returned as made.
    Wizard& at_page(Platform platform, int page) {
        Wizard& wizard = make(platform);
        while (wizard.page() < page) {
            next(wizard);
            // A fatal assertion inside next() returns from next() alone. Without this break, a
            // wizard stuck below `page` would keep the loop running forever.
            if (::testing::Test::HasFatalFailure()) break;
        }
        return wizard;
    }

    // Walks to the installing page, lets the scripted installation succeed with `result`, and
    // returns the wizard as it stands after finish(), ready for the end page's checks.
    Wizard& succeeded(Platform platform, Json result) {
        Wizard& wizard = at_page(platform, Wizard::page_installing);
        script.play(ScriptedInstall::Succeed{std::move(result)});
        finish();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(wizard.succeeded());
        return wizard;
    }

    // Matches a whole text, not a part of one, so a changed word or full stop makes it false.
    static bool shows(const Scene& scene, const std::string& text) {
        const std::vector<std::string> shown = texts(scene);
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }

    // Returns a copy of the first card with this id, which stays usable after the scene is gone,
    // or nothing when the scene has no such card.
    static std::optional<Card> card(const Scene& scene, ControlId id) {
        for (const Card& card : items<Card>(scene)) {
            if (card.id == id) return card;
        }
        return std::nullopt;
    }
};

TEST_F(EditionPagesTest, EveryPageSaysWhatHappensOnThisDevice) {
    struct Case {
        Platform platform;
        int page;
        std::string title;
        std::string subtitle;
        std::string primary;
    };
    const Platform D = Platform::steamdeck;
    const Platform W = Platform::windows;
    const Case cases[] = {
        {D, 0, "Choose a version", "Install on this device or prepare a folder for a Windows PC.", "Next"},
        {D, 1, "Game disc", "Choose your original Tessavon disc image.", "Next"},
        {D, 2, "Install location", "Choose where Tessavon will be installed on this device.", "Next"},
        {D, 3, "Ready to install", "Check the summary below, then continue.", "Install"},
        {D, 4, "Installing Tessavon", "", "Next"},
        {W, 2, "Windows folder location", "Choose where the folder for your Windows PC will be created.", "Next"},
        {W, 3, "Ready to create Windows folder", "Check the summary below, then continue.", "Create folder"},
        {W, 4, "Preparing Windows folder", "", "Next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Wizard& wizard = at_page(c.platform, c.page);
        EXPECT_EQ(utf8(wizard.title()), c.title);
        EXPECT_EQ(utf8(wizard.subtitle()), c.subtitle);
        EXPECT_EQ(utf8(wizard.primary_caption()), c.primary);
        close();
    }
    Wizard& wizard = make(Platform::steamdeck);
    const Scene scene = wizard.scene();
    // A missing card ends the test here, before the lines below dereference the optional.
    ASSERT_TRUE(card(scene, C::steamdeck_card).has_value());
    EXPECT_EQ(utf8(card(scene, C::steamdeck_card)->title), "Steam Deck and Linux");
    EXPECT_EQ(utf8(card(scene, C::steamdeck_card)->description), "Install the native Linux game on this device.");
    EXPECT_EQ(utf8(card(scene, C::windows_card)->title), "Windows folder");
    EXPECT_EQ(utf8(card(scene, C::windows_card)->description),
              "Create the Windows game in a folder to copy to a Windows PC.");
}

TEST_F(EditionPagesTest, TheLocationPageOffersSteamWhenFoundAndTheMenuEntry) {
    struct Case {
        bool steam;
        bool steam_enabled;
        bool steam_checked;
        std::string steam_description;
    };
    const Case cases[] = {
        {true, true, true, "Show Tessavon in your Steam library and in Game Mode."},
        {false, false, false, "Steam was not found on this device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steam);
        // Set before the walk to the location page, because the Steam card found there is expected
        // to follow it.
        steam_found = c.steam;
        Wizard& wizard = at_page(Platform::steamdeck, Wizard::page_location);
        const Scene scene = wizard.scene();
        EXPECT_TRUE(shows(scene, "Shortcuts"));
        const auto steam = card(scene, C::steam_card);
        const auto menu = card(scene, C::menu_card);
        ASSERT_TRUE(steam.has_value());
        ASSERT_TRUE(menu.has_value());
        EXPECT_EQ(utf8(steam->title), "Add to Steam");
        EXPECT_EQ(utf8(steam->description), c.steam_description);
        EXPECT_EQ(steam->state.enabled, c.steam_enabled);
        EXPECT_EQ(steam->checked, c.steam_checked);
        EXPECT_EQ(steam->rect, (Rect{266, 373, 580, 64}));
        EXPECT_EQ(utf8(menu->title), "Applications menu entry");
        EXPECT_EQ(utf8(menu->description), "Start Tessavon from the desktop's menu.");
        EXPECT_TRUE(menu->checked);
        // Same left edge and size as the Steam card, and 10 below it: 373 + 64 + 10 = 447.
        EXPECT_EQ(menu->rect, (Rect{266, 447, 580, 64}));
        EXPECT_FALSE(wizard.has_control(C::start_menu_card));
        // A disabled card cannot be checked, and the other one follows its clicks into the options.
        wizard.activate(C::steam_card);
        // This binds in the row without Steam, where the click must change nothing. The row with
        // Steam is settled by the options below.
        EXPECT_FALSE(wizard.checked(C::steam_card) && !c.steam);
        wizard.activate(C::menu_card);
        ASSERT_NO_FATAL_FAILURE(next(wizard));
        // False in both rows, for different reasons: with Steam the card began checked and the
        // click cleared it (true && !true), without Steam the card was disabled (false && !false).
        EXPECT_EQ(wizard.options().add_to_steam, c.steam && !c.steam_checked);
        EXPECT_FALSE(wizard.options().menu_entry);
        close();
    }
}

TEST_F(EditionPagesTest, TheReviewAndTheInstallationCarryTheCardsAndNoWindowsShortcuts) {
    struct Case {
        Platform platform;
        bool steam;
        std::vector<ControlId> unchecked;
        std::string platform_row;
        std::string summary;
        bool add_to_steam, menu_entry;
    };
    const Platform D = Platform::steamdeck;
    const Platform W = Platform::windows;
    // The third row unchecks nothing, yet has no Steam shortcut because Steam was not found. The
    // last row has Steam and still gets neither shortcut, as its platform is Windows.
    const Case cases[] = {
        {D, true, {}, "Steam Deck and Linux (this device)", "Steam library and applications menu", true, true},
        {D, true, {C::menu_card}, "Steam Deck and Linux (this device)", "Steam library", true, false},
        {D, false, {}, "Steam Deck and Linux (this device)", "Applications menu", false, true},
        {D, true, {C::steam_card, C::menu_card}, "Steam Deck and Linux (this device)", "None", false, false},
        {W, true, {}, "Windows (folder to copy)", "None (not made on this device)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        steam_found = c.steam;
        Wizard& wizard = at_page(c.platform, Wizard::page_location);
        // The cards named here start checked, so one activation unchecks each.
        for (ControlId id : c.unchecked) wizard.activate(id);
        ASSERT_NO_FATAL_FAILURE(next(wizard));
        const Scene scene = wizard.scene();
        EXPECT_EQ(utf8(row_value(scene, "Platform")->text), c.platform_row);
        EXPECT_EQ(utf8(row_value(scene, "Shortcuts")->text), c.summary);
        ASSERT_NO_FATAL_FAILURE(next(wizard));
        // The installation only has to end, since the checks below read the options it received; a
        // failure serves as well as a success.
        script.play(ScriptedInstall::Fail{"Stopped here"});
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_EQ(script.received_.add_to_steam, c.add_to_steam);
        EXPECT_EQ(script.received_.menu_entry, c.menu_entry);
        // Windows shortcuts are made on Windows only: a folder made here asks for none.
        EXPECT_FALSE(script.received_.start_menu_shortcut);
        EXPECT_FALSE(script.received_.desktop_shortcut);
        close();
    }
}

TEST_F(EditionPagesTest, LeavingTheLocationPageNeedsAFolderSetupCanWriteAndLeavesNothingBehind) {
    // A regular file cannot have a folder below it, so the third case fails whatever rights the
    // user running the test has, which permission bits would not ensure for root.
    put_file(scratch / "games/a file", "not a folder\n");
    // Taken after the file is put there, so that `games` and the file belong to the expected tree
    // in every row.
    const TreeSnapshot before = snapshot_tree(scratch.path());
    struct Case {
        fs::path folder;
        bool passes;
    };
    const Case cases[] = {
        {scratch / "games/new/Tessavon", true},  // made and taken away again
        {scratch / "games", true},
        {scratch / "games/a file/Tessavon", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        Wizard& wizard = at_page(Platform::steamdeck, Wizard::page_location);
        wizard.set_edit_text(C::destination_edit, utf8_to_utf16(c.folder.string()));
        wizard.advance();
        EXPECT_EQ(wizard.page(), c.passes ? Wizard::page_review : Wizard::page_location);
        // A message must appear exactly when the page refuses the folder.
        EXPECT_EQ(wizard.message().has_value(), !c.passes);
        if (!c.passes && wizard.message()) {
            const std::string text = utf8(wizard.message()->text);
            EXPECT_TRUE(text.starts_with("Setup cannot write to this folder: ")) << text;
            EXPECT_TRUE(text.ends_with(". Choose another folder.")) << text;
            // The literal is the message with an empty reason; being longer than that proves that
            // some reason stands between the two fixed parts.
            EXPECT_GT(text.size(), std::string("Setup cannot write to this folder: . Choose another folder.").size());
        }
        // For the first folder both `new` and `Tessavon` must be gone again, not just the
        // innermost one. The comparison also covers permission bits and file contents.
        EXPECT_EQ(snapshot_tree(scratch.path()), before) << describe(snapshot_tree(scratch.path()));
        close();
    }
}

TEST_F(EditionPagesTest, TheEndPageSaysWhatWasMadeAndLaunchesTheInstalledGame) {
    struct Case {
        Json result;
        std::string installation_json;  // written before the end, when not empty
        bool running;
        std::string summary;
        bool restart_note;
    };
    // These paths are just entries for the result's list; the test creates no file at either, and
    // the summary's words have to come from the list.
    const std::string vdf = "/home/deck/.local/share/Steam/userdata/1/config/shortcuts.vdf";
    const std::string menu = "/home/deck/.local/share/applications/tessavon.desktop";
    // The restart note needs both a Steam shortcut and a running Steam: the second row lacks the
    // running Steam, the third and the last lack the shortcut.
    const Case cases[] = {
        {Json{{"shortcuts", Json::array({vdf, menu})}}, "", true, "Steam library and applications menu", true},
        {Json{{"shortcuts", Json::array({vdf, menu})}}, "", false, "Steam library and applications menu", false},
        {Json{{"shortcuts", Json::array({menu})}}, "", true, "Applications menu", false},
        // Without a list in the result, what the installation recorded in its folder.
        {Json::object(), R"({"shortcuts": [")" + vdf + R"("]})", true, "Steam library", true},
        {Json::object(), "", true, "None", false},
    };
    steam_found = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        steam_running = c.running;
        // The scratch folder outlives a row. Left in place, the fourth row's record would turn the
        // last row's expected "None" into "Steam library". Removing a file that does not exist is
        // no error.
        fs::remove(scratch / "Tessavon/installation.json");
        if (!c.installation_json.empty()) put_file(scratch / "Tessavon/installation.json", c.installation_json);
        Json result = c.result;
        // Added to every row's copy of the result, and shown further down as "0m 04s".
        result["seconds"] = 4.0;
        Wizard& wizard = succeeded(Platform::steamdeck, result);
        EXPECT_EQ(utf8(wizard.title()), "Tessavon is ready");
        EXPECT_EQ(utf8(wizard.subtitle()), "Installed and verified on this device.");
        const Scene scene = wizard.scene();
        EXPECT_EQ(utf8(row_value(scene, "Installed to")->text), (scratch / "Tessavon").string());
        EXPECT_EQ(utf8(row_value(scene, "Time taken")->text), "0m 04s");
        EXPECT_EQ(utf8(row_value(scene, "Shortcuts")->text), c.summary);
        EXPECT_EQ(shows(scene, "Restart Steam to see Tessavon in your library."), c.restart_note);
        for (const std::string& text : texts(scene)) {
            EXPECT_EQ(text.find("terminal"), std::string::npos) << text;
            // The Windows folder's end page opens its subtitle with these words, so they must not
            // show up after an installation on this device.
            EXPECT_EQ(text.find("Copy the"), std::string::npos) << text;
        }
        const auto launch = card(scene, C::launch_card);
        ASSERT_TRUE(launch.has_value());
        EXPECT_EQ(utf8(launch->title), "Launch Tessavon");
        EXPECT_TRUE(launch->checked);
        // Leaving the end page with the launch card still checked must both close the wizard and
        // start the game.
        wizard.advance();
        EXPECT_TRUE(wizard.closed());
        // Fatal, because the next lines index the first entry.
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].first, scratch / "Tessavon" / "launch.sh");
        EXPECT_EQ(launches[0].second, scratch / "Tessavon");
        // Without this the next row would count two launches instead of one.
        launches.clear();
        close();
    }
}

// The counterpart of the previous test for a Windows version: the end page tells the user to copy
// the folder and offers nothing to start here.
TEST_F(EditionPagesTest, AWindowsFolderMadeHereEndsWithoutLaunchOrShortcuts) {
    Wizard& wizard = succeeded(Platform::windows, Json{{"seconds", 2.0}});
    EXPECT_EQ(utf8(wizard.title()), "Windows folder ready");
    EXPECT_EQ(utf8(wizard.subtitle()), "Copy the complete folder to your Windows PC.");
    const Scene scene = wizard.scene();
    EXPECT_EQ(utf8(row_value(scene, "Windows folder")->text), (scratch / "Tessavon").string());
    EXPECT_EQ(utf8(row_value(scene, "Shortcuts")->text), "None (not made on this device)");
    EXPECT_TRUE(shows(scene, "On the PC, start tessavon.exe in that folder."));
    EXPECT_FALSE(wizard.has_control(C::launch_card));
    wizard.advance();
    EXPECT_TRUE(wizard.closed());
    // With no launch card on the page, closing the wizard must start nothing.
    EXPECT_TRUE(launches.empty());
}

}  // namespace
}  // namespace tessavon::setup
