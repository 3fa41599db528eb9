// The wizard's pages as a user meets them: titles, buttons, steps and footer per page, platform and outcome,
// and the page controls' own behaviour (disc and folder checks, version cards, free space, inputs).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/destination.h"
#include "support/forged_disc.h"
#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// Walks a wizard from its first page to a chosen page or outcome, then compares what its accessors
// report with what its scene paints. The stages begin with the five pages in page order, so a
// page's number is also the count of Next presses that reach it, and the three outcomes follow. An
// outcome first needs the installing page, then an instruction to the scripted installation, then
// finish(), which brings the result back to the wizard. Fixture values such as the default image
// or the free space are set before the wizard that reads them is made. Table-driven tests make a
// fresh wizard for each case and close it at the end.
enum class Stage { version, disc, location, review, installing, succeeded, failed, cancelled };

class WizardPagesTest : public WizardTest {
protected:
    // Leaves the wizard on the page or end screen of the given stage. It expects a new wizard on
    // the version page, because it counts its presses from there.
    void drive(Wizard& wizard, Stage stage) {
        // The outcomes lie beyond the last page, so they are capped at installing: location is 2
        // and takes two presses, while failed is 6 and takes four.
        const int pages = std::min(static_cast<int>(stage), static_cast<int>(Stage::installing));
        // A fatal assertion inside next() returns only from next(). The wrapper makes this loop
        // stop too, so no later press runs on the wrong page.
        for (int page = 0; page < pages; ++page) ASSERT_NO_FATAL_FAILURE(next(wizard));
        if (stage == Stage::succeeded) script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}, {"seconds", 12.0}}});
        if (stage == Stage::failed) script.play(ScriptedInstall::Fail{"Missing disc resource: /archive/x.a"});
        // Cancelling takes both sides: the user's Yes records the request, and the installation
        // acts on it at its next status. That is why a status has to be played before the end can
        // arrive.
        if (stage == Stage::cancelled) {
            wizard.cancel();
            wizard.activate(ControlId::message_yes);
            script.play(ScriptedInstall::Status{5, u"Install game resources: /archive/x.a"});
        }
        // The bare installing stage returns with the installation still running; only the outcomes
        // wait for its end.
        if (stage > Stage::installing) {
            ASSERT_NO_FATAL_FAILURE(finish());
        }
    }
};

// Checks each case twice, first through the accessors and then through the painted scene, so that
// a page whose state is right but whose drawing is stale still fails.
TEST_F(WizardPagesTest, EveryPageShowsItsTextsButtonsStepsAndFooterPerPlatformAndOutcome) {
    using S = StepState;
    struct Case {
        Platform platform;
        Stage stage;
        std::string title;
        std::string subtitle;
        std::string primary;
        // Whether each footer button is enabled, not whether it is there: all three are painted on
        // every page.
        bool back, next, cancel;
        std::string footer;
        std::vector<StepState> steps;
    };
    // One list per page, with the current step moving right and everything before it complete.
    const std::vector<S> at0 = {S::current, S::later, S::later, S::later, S::later};
    const std::vector<S> at1 = {S::complete, S::current, S::later, S::later, S::later};
    const std::vector<S> at2 = {S::complete, S::complete, S::current, S::later, S::later};
    const std::vector<S> at3 = {S::complete, S::complete, S::complete, S::current, S::later};
    const std::vector<S> at4 = {S::complete, S::complete, S::complete, S::complete, S::current};
    // After a success no step is current any more, the last one included.
    const std::vector<S> done = {S::complete, S::complete, S::complete, S::complete, S::complete};
    // A failure or a cancel marks only the fifth step. The four pages before it were passed and
    // stay complete.
    const std::vector<S> failed = {S::complete, S::complete, S::complete, S::complete, S::failed};
    const std::vector<S> cancelled = {S::complete, S::complete, S::complete, S::complete, S::cancelled};
    // The installing page has an empty subtitle and keeps the caption Next on a disabled button.
    // On the end screens the same button becomes Finish or Close, and Cancel is the disabled one.
    const Case cases[] = {
        {Platform::windows, Stage::version, "Choose a version", "Install on Windows or prepare a portable Steam Deck game.",
         "Next", false, true, true, "Step 1 of 5", at0},
        {Platform::steamdeck, Stage::version, "Choose a version",
         "Install on Windows or prepare a portable Steam Deck game.", "Next", false, true, true, "Step 1 of 5", at0},
        {Platform::windows, Stage::disc, "Game disc", "Choose your original Tessavon disc image.", "Next", true, true,
         true, "Step 2 of 5", at1},
        {Platform::windows, Stage::location, "Install location", "Choose where Tessavon will be installed.", "Next",
         true, true, true, "Step 3 of 5", at2},
        {Platform::steamdeck, Stage::location, "Portable folder location",
         "Choose where the ready-to-copy folder will be created.", "Next", true, true, true, "Step 3 of 5", at2},
        {Platform::windows, Stage::review, "Ready to install", "Check the summary below, then continue.", "Install",
         true, true, true, "Step 4 of 5", at3},
        {Platform::steamdeck, Stage::review, "Ready to create portable folder",
         "Check the summary below, then continue.", "Create folder", true, true, true, "Step 4 of 5", at3},
        {Platform::windows, Stage::installing, "Installing Tessavon", "", "Next", false, false, true, "Step 5 of 5",
         at4},
        {Platform::steamdeck, Stage::installing, "Preparing Steam Deck folder", "", "Next", false, false, true,
         "Step 5 of 5", at4},
        {Platform::windows, Stage::succeeded, "Installation complete", "Tessavon was installed and verified.",
         "Finish", false, true, false, "All steps complete", done},
        {Platform::steamdeck, Stage::succeeded, "Portable folder ready", "Copy the complete folder to your Steam Deck.",
         "Finish", false, true, false, "All steps complete", done},
        {Platform::windows, Stage::failed, "Installation failed", "Tessavon was not installed.", "Close", false, true,
         false, "Installation stopped", failed},
        {Platform::steamdeck, Stage::cancelled, "Installation cancelled", "You can run setup again at any time.",
         "Close", false, true, false, "Installation stopped", cancelled},
    };
    for (const Case& c : cases) {
        // Some titles are the same on both platforms, so the platform is added to tell the cases
        // apart in a failure report.
        SCOPED_TRACE(c.title + (c.platform == Platform::windows ? " (windows)" : " (steamdeck)"));
        Wizard& wizard = make(c.platform);
        // The wrapper ends the test when the stage was not reached; the comparisons below would
        // only report the wrong page.
        ASSERT_NO_FATAL_FAILURE(drive(wizard, c.stage));
        EXPECT_EQ(utf8(wizard.title()), c.title);
        EXPECT_EQ(utf8(wizard.subtitle()), c.subtitle);
        EXPECT_EQ(utf8(wizard.primary_caption()), c.primary);
        EXPECT_EQ(wizard.enabled(ControlId::back), c.back);
        EXPECT_EQ(wizard.enabled(ControlId::primary), c.next);
        EXPECT_EQ(wizard.enabled(ControlId::cancel), c.cancel);
        EXPECT_EQ(utf8(wizard.footer_text()), c.footer);
        EXPECT_EQ(wizard.step_states(), c.steps);

        // The scene paints the same: the title, the footer and the three buttons with their state.
        const Scene scene = wizard.scene();
        const std::vector<std::string> shown = texts(scene);
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.title), shown.end());
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.footer), shown.end());
        // Looking up a missing id creates an empty button, so a button the scene lacks shows up as
        // a failed comparison rather than a crash.
        std::map<ControlId, Button> buttons;
        for (const Button& button : items<Button>(scene)) buttons[button.id] = button;
        EXPECT_EQ(utf8(buttons[ControlId::primary].caption), c.primary);
        // The middle button keeps its emphasis even while it is disabled, as on the installing
        // page.
        EXPECT_TRUE(buttons[ControlId::primary].primary);
        EXPECT_EQ(buttons[ControlId::back].state.enabled, c.back);
        EXPECT_EQ(buttons[ControlId::primary].state.enabled, c.next);
        EXPECT_EQ(buttons[ControlId::cancel].state.enabled, c.cancel);
        // The buttons do not move between pages. Back ends at 470 + 116 = 586, 10 before the
        // primary button, which ends at 712, 24 before Cancel.
        EXPECT_EQ(buttons[ControlId::back].rect, (Rect{470, 605, 116, 36}));
        EXPECT_EQ(buttons[ControlId::primary].rect, (Rect{596, 605, 116, 36}));
        EXPECT_EQ(buttons[ControlId::cancel].rect, (Rect{736, 605, 116, 36}));
        close();
    }
}

// Pins the set of controls, their order and the first focus of each page, and that pointer areas
// agree with has_control().
TEST_F(WizardPagesTest, EachPageHasItsOwnControlsAndFocus) {
    struct Case {
        Platform platform;
        Stage stage;
        std::vector<ControlId> controls;
        ControlId focus;
    };
    using C = ControlId;
    // The version page focuses the card of the chosen platform. The installing page focuses
    // Cancel, since the primary button is disabled there; the other pages focus the primary
    // button.
    const Case cases[] = {
        {Platform::windows, Stage::version, {C::windows_card, C::steamdeck_card}, C::windows_card},
        {Platform::steamdeck, Stage::version, {C::windows_card, C::steamdeck_card}, C::steamdeck_card},
        {Platform::windows, Stage::disc, {C::disc_edit, C::browse_disc}, C::primary},
        {Platform::windows, Stage::location,
         {C::destination_edit, C::browse_folder, C::start_menu_card, C::desktop_card}, C::primary},
        {Platform::steamdeck, Stage::location, {C::destination_edit, C::browse_folder}, C::primary},
        {Platform::windows, Stage::review, {}, C::primary},
        {Platform::windows, Stage::installing, {}, C::cancel},
        {Platform::windows, Stage::succeeded, {C::launch_card}, C::primary},
        {Platform::steamdeck, Stage::succeeded, {}, C::primary},
        {Platform::windows, Stage::failed, {}, C::primary},
    };
    // The order matters: the controls found are collected in this order and compared as a list, so
    // it has to agree with the order within each case above.
    const C page_controls[] = {C::windows_card,   C::steamdeck_card, C::disc_edit,    C::browse_disc,
                               C::destination_edit, C::browse_folder, C::start_menu_card, C::desktop_card,
                               C::launch_card};
    for (const Case& c : cases) {
        // Prints the stage as a number, so 2 means the location page; the platform is not part of
        // it.
        SCOPED_TRACE(static_cast<int>(c.stage));
        Wizard& wizard = make(c.platform);
        ASSERT_NO_FATAL_FAILURE(drive(wizard, c.stage));
        std::vector<ControlId> present;
        for (ControlId id : page_controls) {
            if (wizard.has_control(id)) present.push_back(id);
        }
        // Also fails on a control left over from an earlier page, because all page controls are
        // asked for, not just the expected ones.
        EXPECT_EQ(present, c.controls);
        EXPECT_EQ(wizard.focus(), c.focus);
        // What the pointer can reach is what the page has, footer buttons last.
        std::vector<ControlId> reachable;
        for (const ControlArea& area : wizard.scene().controls) reachable.push_back(area.id);
        std::vector<ControlId> expected = c.controls;
        // The footer buttons are expected even where they are disabled, such as Back on the
        // version page. An area tells where a control is, not whether it reacts.
        expected.insert(expected.end(), {C::back, C::primary, C::cancel});
        EXPECT_EQ(reachable, expected);
        close();
    }
}

// Leaves the image and the destination empty, which is what makes the wizard fill in its own
// proposals.
TEST_F(WizardPagesTest, ProposesTheDefaultDiscImageAndTheDefaultDestinationOfThePlatform) {
    // Set before make(), because the proposal is expected in the options as soon as the wizard
    // exists.
    default_iso = scratch / "sources/iso/Tessavon.iso";
    InstallOptions options;
    options.platform = Platform::windows;
    Wizard& wizard = make(options);
    EXPECT_EQ(wizard.options().iso_path, default_iso);
    EXPECT_EQ(wizard.options().destination, default_destination(Platform::windows));
    // The line above only compares with the function that supplies the default. This literal path
    // also pins what that function returns.
    EXPECT_EQ(wizard.options().destination, scratch / "data-home/Programs/Tessavon");
}

// The counterpart of the test above: values that come in with the options win over the proposals.
TEST_F(WizardPagesTest, GivenDiscImageAndDestinationAreKept) {
    // A default different from the given image, so that overwriting the given one would be
    // noticed.
    default_iso = scratch / "elsewhere.iso";
    InstallOptions options;
    options.iso_path = "/games/mine.iso";
    options.destination = "/games/Tessavon";
    options.cache_data = "/games/old/data";
    Wizard& wizard = make(options);
    EXPECT_EQ(wizard.options().iso_path, "/games/mine.iso");
    EXPECT_EQ(wizard.options().destination, "/games/Tessavon");
    EXPECT_EQ(wizard.options().cache_data, "/games/old/data");
}

// The default destination follows the platform card only as long as the user has not chosen a
// folder.
TEST_F(WizardPagesTest, VersionCardsSwapTheDefaultDestinationButKeepATypedOne) {
    InstallOptions options;
    options.platform = Platform::windows;
    // A valid image is needed because the second half of the test has to get past the disc page.
    // The destination stays empty so that the default is used.
    options.iso_path = demo_iso;
    Wizard& wizard = make(options);
    wizard.activate(ControlId::steamdeck_card);
    EXPECT_EQ(wizard.options().platform, Platform::steamdeck);
    // The cards act as a pair: choosing one clears the other.
    EXPECT_TRUE(wizard.checked(ControlId::steamdeck_card));
    EXPECT_FALSE(wizard.checked(ControlId::windows_card));
    EXPECT_EQ(wizard.options().destination, default_destination(Platform::steamdeck));
    wizard.activate(ControlId::windows_card);
    EXPECT_EQ(wizard.options().destination, default_destination(Platform::windows));

    // A destination the user typed on page 2 stays whatever the version.
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // The path differs from both defaults, so the final comparison can tell a kept destination
    // from a swapped one.
    wizard.set_edit_text(ControlId::destination_edit, utf8_to_utf16((scratch / "Mine").string()));
    wizard.back();
    wizard.back();
    // The cards exist only on the version page, so the activation below would prove nothing from
    // another page.
    ASSERT_EQ(wizard.page(), Wizard::page_version);
    wizard.activate(ControlId::steamdeck_card);
    EXPECT_EQ(wizard.options().destination, scratch / "Mine");
}

// Takes the expected text from the disc check itself, so the wizard has to pass on the reason word
// for word, whatever its wording.
TEST_F(WizardPagesTest, NextOnTheDiscPageChecksTheImageAndStaysWithTheDiscMessage) {
    // A well-formed image that is not the expected disc, as opposed to the text file below, which
    // is no image at all.
    const ForgedDisc other = forge_disc(scratch / "other.iso", {}, 7);
    put_file(scratch / "notes.iso", "not a disc image");
    struct Case {
        fs::path iso;
        std::string why;
    };
    const Case cases[] = {{other.iso, "another disc"}, {scratch / "notes.iso", "not an image"},
                          {scratch / "missing.iso", "no file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string expected;
        try {
            // The constructor does the checking and throws on a bad image; the object itself is
            // not used.
            Disc disc(c.iso, demo_elf_sha256);
        } catch (const std::exception& error) {
            expected = error.what();
        }
        // Stops here if the image was accepted after all, since there would be no message to
        // compare with.
        ASSERT_FALSE(expected.empty());
        Wizard& wizard = make(Platform::steamdeck);
        ASSERT_NO_FATAL_FAILURE(next(wizard));
        wizard.set_edit_text(ControlId::disc_edit, utf8_to_utf16(c.iso.string()));
        // Presses the button directly instead of through next(), because the page is meant to stay
        // where it is.
        wizard.advance();
        EXPECT_EQ(wizard.page(), Wizard::page_disc);
        ASSERT_TRUE(wizard.message().has_value());
        EXPECT_EQ(wizard.message()->kind, WizardMessage::Kind::error);
        EXPECT_EQ(utf8(wizard.message()->caption), "Tessavon Setup");
        EXPECT_EQ(utf8(wizard.message()->text), expected);
        // The message is modal: only its button is reachable, and OK leaves the page as it was.
        const Scene scene = wizard.scene();
        EXPECT_TRUE(scene.modal);
        ASSERT_EQ(scene.controls.size(), 1u);
        EXPECT_EQ(scene.controls[0].id, ControlId::message_ok);
        // The primary button is covered by the message, so activating it must neither close the
        // message nor start another check.
        wizard.activate(ControlId::primary);
        EXPECT_TRUE(wizard.message().has_value());
        wizard.activate(ControlId::message_ok);
        EXPECT_FALSE(wizard.message().has_value());
        EXPECT_EQ(wizard.page(), Wizard::page_disc);
        // A refused path stays in the options, so the user can correct it instead of typing it
        // again.
        EXPECT_EQ(wizard.options().iso_path, c.iso);
        close();
    }
}

// One wizard takes all the texts in turn. No button is pressed, so the row has to be worked out
// again from the text alone.
TEST_F(WizardPagesTest, TheDiscRowFollowsTheTypedText) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // A folder exists but is no file, so it counts as nothing selected, just like a missing path
    // or an empty text.
    const std::pair<std::u16string, std::pair<std::string, Colour>> cases[] = {
        {utf8_to_utf16(demo_iso.string()), {"Found", palette::success}},
        {utf8_to_utf16((scratch / "none.iso").string()), {"No file selected", palette::warning}},
        {utf8_to_utf16(scratch.path().string()), {"No file selected", palette::warning}},  // a folder
        {u"", {"No file selected", palette::warning}},
    };
    for (const auto& [typed, shown] : cases) {
        wizard.set_edit_text(ControlId::disc_edit, typed);
        const Scene scene = wizard.scene();
        const auto value = row_value(scene, "Disc image");
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(utf8(value->text), shown.first);
        // The row's dot sits just before its label and carries the row's accent.
        const auto dots = items<RoundedBox>(scene);
        // Position and colour are tested together, because the scene may hold other rounded boxes.
        // With the value at y 200, the dot would have to be at y 208.
        const bool dot = std::any_of(dots.begin(), dots.end(), [&](const RoundedBox& box) {
            return box.rect == Rect{282, value->rect.y + 8, 7, 7} && box.fill == shown.second;
        });
        EXPECT_TRUE(dot) << shown.first;
        // The required release is fixed information and must not change with the typed path.
        const auto required = row_value(scene, "Required");
        ASSERT_TRUE(required.has_value());
        EXPECT_EQ(utf8(required->text), "North American release (SLUS-990.77)");
    }
}

TEST_F(WizardPagesTest, NextOnTheLocationPageValidatesAndNormalisesTheFolder) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // Joining paths does not normalise them, so the wizard really receives the raw text. The a/..
    // pair cancels out, the double slash becomes one and the trailing slash goes, which leaves
    // games/Tessavon.
    wizard.set_edit_text(ControlId::destination_edit, utf8_to_utf16((scratch / "a/../games//Tessavon/").string()));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    EXPECT_EQ(wizard.options().destination, scratch / "games/Tessavon");
    wizard.back();
    // Path comparison ignores doubled separators, so only this string comparison proves that the
    // edit field shows the tidy form.
    EXPECT_EQ(utf8(wizard.edit_text(ControlId::destination_edit)), (scratch / "games/Tessavon").string());

    // A refused folder shows the rule's message and stays.
    fs::create_directories(scratch / "sources");
    // The Tessavon folder inside does not exist; the refusal comes from the sources folder above
    // it.
    wizard.set_edit_text(ControlId::destination_edit, utf8_to_utf16((scratch / "sources/Tessavon").string()));
    wizard.advance();
    EXPECT_EQ(wizard.page(), Wizard::page_location);
    ASSERT_TRUE(wizard.message().has_value());
    EXPECT_EQ(utf8(wizard.message()->text), "The sources folder is read-only");
}

// Covers the limit of 6 GB, the format of the number, the choice of the folder to measure and the
// case without a measurement.
TEST_F(WizardPagesTest, FreeSpaceIsMeasuredOnTheNearestExistingFolderAndFollowsTheTyping) {
    struct Case {
        std::optional<std::uint64_t> bytes;
        std::string text;  // empty: not measured
        Colour accent;
        Colour value;
    };
    // The limit is 6 x 2^30 = 6442450944 bytes, and exactly that much is enough. One byte less
    // shows 5.9, not 6.0, because the figure is cut off rather than rounded. At 150 GB the decimal
    // is dropped.
    const Case cases[] = {
        {std::uint64_t(5) << 30, "5.0 GB on / - not enough", palette::failure, palette::failure},
        {6442450944ULL - 1, "5.9 GB on / - not enough", palette::failure, palette::failure},
        {6442450944ULL, "6.0 GB on /", palette::success, palette::text},
        {std::uint64_t(150) << 30, "150 GB on /", palette::success, palette::text},
        {std::nullopt, "", palette::accent, palette::dim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        available = c.bytes;
        // Cleared for each case, so that the last query looked at below was made by this wizard.
        queried_paths.clear();
        Wizard& wizard = make(Platform::steamdeck);
        ASSERT_NO_FATAL_FAILURE(next(wizard));
        ASSERT_NO_FATAL_FAILURE(next(wizard));
        // The destination does not exist yet: its nearest existing ancestor is asked.
        ASSERT_FALSE(queried_paths.empty());
        EXPECT_EQ(queried_paths.back(), scratch.path());
        EXPECT_EQ(wizard.free_space_known(), c.bytes.has_value());
        EXPECT_EQ(utf8(wizard.free_space_text()), c.text);
        const auto value = row_value(wizard.scene(), "Space available");
        ASSERT_TRUE(value.has_value());
        // The accessor returns an empty text when nothing was measured, while the painted row puts
        // a sentence in its place.
        EXPECT_EQ(utf8(value->text), c.text.empty() ? "Checked when you continue" : c.text);
        EXPECT_EQ(value->colour, c.value);
        const auto required = row_value(wizard.scene(), "Space required");
        ASSERT_TRUE(required.has_value());
        EXPECT_EQ(utf8(required->text), "6 GB free during setup, about 5 GB installed");
        // Not enough space does not stop anyone from going on.
        if (c.bytes) {
            ASSERT_NO_FATAL_FAILURE(next(wizard));
        }
        close();
    }

    available = std::uint64_t(5) << 30;
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    fs::create_directories(scratch / "deep/down");
    // Neither new nor Tessavon exists, so the search climbs two levels to deep/down. Setting the
    // text is enough to trigger it; no button is pressed.
    wizard.set_edit_text(ControlId::destination_edit, utf8_to_utf16((scratch / "deep/down/new/Tessavon").string()));
    EXPECT_EQ(queried_paths.back(), scratch / "deep/down");
    // A relative text has no root to measure.
    wizard.set_edit_text(ControlId::destination_edit, u"Tessavon");
    // The available value is still 5 GB, so the unknown result comes from the path and not from a
    // failed measurement.
    EXPECT_FALSE(wizard.free_space_known());
}

// The folder that is measured and the volume that is named are two different things: the first is
// asked for its space, the second is only shown.
TEST_F(WizardPagesTest, TheFreeSpaceTextNamesTheVolumeWhereItBegins) {
    available = std::uint64_t(64) << 30;
    // Changes a copy of the fixture's services, so the wizard is built in place with that copy
    // instead of through make().
    WizardServices s = services();
    std::vector<fs::path> asked;
    s.volume_root = [&](const fs::path& folder) {
        asked.push_back(folder);
        return fs::path("/run/media/deck/SD");
    };
    InstallOptions options;
    options.platform = Platform::steamdeck;
    options.iso_path = demo_iso;
    options.destination = scratch / "Tessavon";
    Wizard& wizard = wizard_.emplace(options, s);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    EXPECT_EQ(utf8(wizard.free_space_text()), "64.0 GB on /run/media/deck/SD");
    // Reading the last element of an empty list is undefined, so the list is checked first.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), scratch.path());  // the folder whose space was measured
}

// The cards hold their own state while the page is open. Leaving the page in either direction
// copies it into the options.
TEST_F(WizardPagesTest, ShortcutCardsAreCopiedIntoTheOptionsOnNextAndBack) {
    InstallOptions options;
    options.platform = Platform::windows;
    options.iso_path = demo_iso;
    options.destination = scratch / "Tessavon";
    // The two options start out different, so a mix-up between the cards would be seen.
    options.desktop_shortcut = false;
    options.start_menu_shortcut = true;
    Wizard& wizard = make(options);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    EXPECT_TRUE(wizard.checked(ControlId::start_menu_card));
    EXPECT_FALSE(wizard.checked(ControlId::desktop_card));
    wizard.activate(ControlId::desktop_card);
    wizard.activate(ControlId::start_menu_card);
    EXPECT_TRUE(wizard.options().start_menu_shortcut);  // copied only when leaving the page
    // Both cards were flipped, from on and off to off and on, and going back stores that.
    wizard.back();
    EXPECT_FALSE(wizard.options().start_menu_shortcut);
    EXPECT_TRUE(wizard.options().desktop_shortcut);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // Start menu goes from off back to on while desktop is untouched, so both end up on. This also
    // shows that the page reopened with the stored values.
    wizard.activate(ControlId::start_menu_card);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    EXPECT_TRUE(wizard.options().start_menu_shortcut);
    EXPECT_TRUE(wizard.options().desktop_shortcut);
    const auto summary = row_value(wizard.scene(), "Shortcuts");
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(utf8(summary->text), "Start menu and desktop");
}

// Reads each summary row by its label and compares it with the choice made on the earlier pages.
TEST_F(WizardPagesTest, TheReviewPageSummarisesTheChoices) {
    struct Case {
        Platform platform;
        std::string platform_text;
        std::string shortcuts;
    };
    // On the portable platform the shortcuts row names the reason there are none instead of
    // listing shortcuts.
    const Case cases[] = {{Platform::windows, "Windows", "Start menu"},
                          {Platform::steamdeck, "Linux / Steam Deck (portable)", "None (portable folder)"}};
    for (const Case& c : cases) {
        Wizard& wizard = make(c.platform);
        // Three presses lead from the version page to the review page.
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(next(wizard));
        const Scene scene = wizard.scene();
        const std::pair<std::string, std::string> rows[] = {
            {"Disc image", demo_iso.string()},
            {"Destination", (scratch / "Tessavon").string()},
            {"Platform", c.platform_text},
            {"Shortcuts", c.shortcuts},
            {"Disk space", "6 GB free during setup, about 5 GB installed"},
        };
        for (const auto& [label, value] : rows) {
            const auto shown = row_value(scene, label);
            ASSERT_TRUE(shown.has_value()) << label;
            EXPECT_EQ(utf8(shown->text), value);
        }
        close();
    }
}

// Tries both ways out on each page up to and including the review. Nothing has been changed yet,
// so no question is asked and leaving does not count as a failure.
TEST_F(WizardPagesTest, CancelAndTheCloseBoxCloseBeforeTheInstallationWithExitCodeZero) {
    for (int page = 0; page <= Wizard::page_review; ++page) {
        for (bool close_box : {false, true}) {
            Wizard& wizard = make(Platform::steamdeck);
            for (int i = 0; i < page; ++i) ASSERT_NO_FATAL_FAILURE(next(wizard));
            if (close_box) {
                wizard.close_box();
            } else {
                wizard.activate(ControlId::cancel);
            }
            EXPECT_TRUE(wizard.closed()) << page;
            EXPECT_FALSE(wizard.message().has_value());
            EXPECT_EQ(wizard.exit_code(), 0);
            close();
        }
    }
}

// Follows the options from the pages into the installation, after changes that must not disturb
// the values given at the start.
TEST_F(WizardPagesTest, TheInstallationGetsTheOptionsOfThePages) {
    InstallOptions options;
    options.platform = Platform::windows;
    options.iso_path = demo_iso;
    options.destination = scratch / "Tessavon";
    // No page shows this value, so it can only arrive if the wizard carries it through untouched.
    options.cache_data = scratch / "old/data";
    Wizard& wizard = make(options);
    // Switching the platform there and back must not replace the given destination with a default.
    wizard.activate(ControlId::steamdeck_card);
    wizard.activate(ControlId::windows_card);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // Turns the desktop shortcut on. It is left to the following Next to store it, so the
    // installation must not start with an older copy.
    wizard.activate(ControlId::desktop_card);
    ASSERT_NO_FATAL_FAILURE(start_install(wizard));
    script.play(ScriptedInstall::Succeed{Json::object()});
    ASSERT_NO_FATAL_FAILURE(finish());
    // Looked at only after finish(), when the installation has ended and no longer works with
    // these options.
    EXPECT_EQ(script.received_.iso_path, demo_iso);
    EXPECT_EQ(script.received_.destination, scratch / "Tessavon");
    EXPECT_EQ(script.received_.cache_data, scratch / "old/data");
    EXPECT_EQ(script.received_.platform, Platform::windows);
    EXPECT_TRUE(script.received_.desktop_shortcut);
    EXPECT_TRUE(script.received_.start_menu_shortcut);
}

}  // namespace
}  // namespace tessavon::setup
