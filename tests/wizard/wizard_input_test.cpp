// The wizard driven as a person drives it: focus order and arrows, Enter and Escape, pointer hover, press and
// release, modal messages, and the Browse buttons' requests and results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;
using C = ControlId;

// Checks go through the painted scene or the wizard's public getters, so a test sees what a view
// would show. The coordinates passed to click are in the scene's own units and depend on its fixed
// layout, so moving a control in the layout means updating the numbers here.
class WizardInputTest : public WizardTest {
protected:
    // Looks among the painted buttons first, then the cards; edit boxes are not searched. A
    // control that is not painted records a failure and yields a default state, so a following
    // EXPECT_FALSE cannot hide that it was absent.
    static ControlState state(const Wizard& wizard, ControlId id) {
        for (const Button& button : items<Button>(wizard.scene())) {
            if (button.id == id) return button.state;
        }
        for (const Card& card : items<Card>(wizard.scene())) {
            if (card.id == id) return card.state;
        }
        ADD_FAILURE() << "no control " << static_cast<int>(id);
        return {};
    }

    // The move comes first because hover is tracked by moves, and the release at the same point is
    // what activates the control.
    static void click(Wizard& wizard, int x, int y) {
        wizard.pointer_move(x, y);
        wizard.pointer_down(x, y);
        wizard.pointer_up(x, y);
    }
};

TEST_F(WizardInputTest, TabVisitsTheEnabledControlsInOrderAndWraps) {
    struct Case {
        int page;
        std::vector<ControlId> order;  // from the page's first focus
    };
    // Each order starts with the focus the page opens with and ends with the control reached after
    // wrapping. Page 0 lists five entries for four Tabs, the last of them back on the Windows
    // card.
    const Case cases[] = {
        {0, {C::windows_card, C::steamdeck_card, C::primary, C::cancel, C::windows_card}},  // Back is disabled
        {1, {C::primary, C::cancel, C::disc_edit, C::browse_disc, C::back, C::primary}},
        {2, {C::primary, C::cancel, C::destination_edit, C::browse_folder, C::start_menu_card, C::desktop_card, C::back,
             C::primary}},
        {3, {C::primary, C::cancel, C::back, C::primary}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Wizard& wizard = make(Platform::windows);
        // next() asserts inside a helper, and a fatal failure there only leaves the helper. The
        // wrapper stops the test too, so the rest never runs on the wrong page.
        for (int i = 0; i < c.page; ++i) ASSERT_NO_FATAL_FAILURE(next(wizard));
        std::vector<ControlId> visited = {wizard.focus()};
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            wizard.navigate(Navigation::next);
            visited.push_back(wizard.focus());
        }
        EXPECT_EQ(visited, c.order);
        // Shift+Tab walks the same way back.
        std::vector<ControlId> back = {wizard.focus()};
        // The forward walk ended on the control it began with, so the same number of steps back
        // must give the reversed list: on page 0 Windows card, Cancel, Next, Steam Deck card,
        // Windows card.
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            wizard.navigate(Navigation::previous);
            back.push_back(wizard.focus());
        }
        EXPECT_EQ(back, std::vector<ControlId>(c.order.rbegin(), c.order.rend()));
        close();
    }
}

TEST_F(WizardInputTest, ArrowsMoveToTheNearestControlInTheirDirection) {
    Wizard& wizard = make(Platform::windows);
    struct Move {
        Navigation direction;
        ControlId to;
    };
    // The moves form one walk, each starting where the last one ended, so a row cannot be
    // reordered or removed alone. A direction with no enabled control leaves the focus in place;
    // arrows do not wrap as Tab does.
    const Move moves[] = {{Navigation::down, C::steamdeck_card}, {Navigation::down, C::primary},
                          {Navigation::right, C::cancel},        {Navigation::right, C::cancel},  // nothing further
                          {Navigation::left, C::primary},        {Navigation::left, C::primary},  // Back is disabled
                          {Navigation::up, C::steamdeck_card},   {Navigation::up, C::windows_card}};
    for (const Move& move : moves) {
        wizard.navigate(move.direction);
        EXPECT_EQ(wizard.focus(), move.to);
    }
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // From page 1 on Back is enabled, so the same Left that stayed on the primary button on page 0
    // now reaches it.
    wizard.set_focus(C::primary);
    wizard.navigate(Navigation::left);
    EXPECT_EQ(wizard.focus(), C::back);
    wizard.navigate(Navigation::up);
    EXPECT_EQ(wizard.focus(), C::disc_edit);
    wizard.navigate(Navigation::right);
    EXPECT_EQ(wizard.focus(), C::browse_disc);
}

TEST_F(WizardInputTest, TheFocusRingShowsOnlyOnceTheKeyboardOrGamepadIsUsed) {
    Wizard& wizard = make(Platform::windows);
    // The Windows card already has the focus here; only its ring is hidden. That is why a single
    // Tab below lands on the second card.
    EXPECT_FALSE(state(wizard, C::windows_card).focused);
    wizard.navigate(Navigation::next);
    EXPECT_TRUE(state(wizard, C::steamdeck_card).focused);
    const auto cards = items<Card>(wizard.scene());
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](const Card& card) { return card.state.focused; }), 1);
    // Cards come in painting order, so index 1 is the Steam Deck card.
    EXPECT_EQ(cards[1].look.border, palette::accent);
    EXPECT_EQ(cards[1].look.border_width, 2);
    // The pointer hides it again; Enter or the A button shows it.
    wizard.pointer_down(10, 10);
    EXPECT_FALSE(state(wizard, C::steamdeck_card).focused);
    wizard.press(DialogKey::a_button);
    // The ring returns on the same card, which shows that the pointer press at the empty corner
    // hid it without moving the focus.
    EXPECT_TRUE(state(wizard, C::steamdeck_card).focused);
}

TEST_F(WizardInputTest, EditBoxesHoldAtMost32767Units) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // The limit counts UTF-16 units and cuts longer text instead of refusing it: 40000 units
    // become 32767. The second text is exactly at the limit and must come through unchanged.
    wizard.set_edit_text(C::disc_edit, std::u16string(40000, u'a'));
    EXPECT_EQ(wizard.edit_text(C::disc_edit).size(), 32767u);
    wizard.set_edit_text(C::disc_edit, std::u16string(32767, u'b'));
    EXPECT_EQ(wizard.edit_text(C::disc_edit), std::u16string(32767, u'b'));
}

TEST_F(WizardInputTest, EnterAndStartPressThePrimaryButtonSpaceAndAPressTheFocusedControl) {
    // From the focus on a page, what one key does: the page it leads to and the version then chosen.
    struct Case {
        int page;
        ControlId focus;
        DialogKey key;
        int page_after;
        Platform platform_after;
    };
    const Platform W = Platform::windows;
    const Platform D = Platform::steamdeck;
    // Every row gets a new wizard with Windows chosen. Focusing a card does not choose it, so
    // Enter on the Steam Deck card reaches page 1 with Windows still selected, while Space stays
    // on page 0 and switches the version.
    const Case cases[] = {
        // On a card Enter and Start go on, as a dialog's default button; Space and A choose the card.
        {0, C::steamdeck_card, DialogKey::enter, 1, W},
        {0, C::steamdeck_card, DialogKey::start_button, 1, W},
        {0, C::steamdeck_card, DialogKey::space, 0, D},
        {0, C::steamdeck_card, DialogKey::a_button, 0, D},
        // A focused push button is pressed by Enter, Space and A alike; Start is still the primary button.
        {1, C::back, DialogKey::enter, 0, W},
        {1, C::back, DialogKey::space, 0, W},
        {1, C::back, DialogKey::a_button, 0, W},
        {1, C::back, DialogKey::start_button, 2, W},
        {1, C::primary, DialogKey::enter, 2, W},
        // In an edit field Enter and Start go on; Space types and A does nothing.
        {1, C::disc_edit, DialogKey::enter, 2, W},
        {1, C::disc_edit, DialogKey::start_button, 2, W},
        {1, C::disc_edit, DialogKey::space, 1, W},
        {1, C::disc_edit, DialogKey::a_button, 1, W},
        {2, C::desktop_card, DialogKey::enter, 3, W},
        {2, C::desktop_card, DialogKey::space, 2, W},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " focus " << static_cast<int>(c.focus) << " key "
                                          << static_cast<int>(c.key));
        Wizard& wizard = make(Platform::windows);
        for (int i = 0; i < c.page; ++i) ASSERT_NO_FATAL_FAILURE(next(wizard));
        wizard.set_focus(c.focus);
        // If the focus were not accepted, the row would test the key on some other control.
        ASSERT_EQ(wizard.focus(), c.focus);
        // Read before the key, so the checks below compare with the starting value and do not
        // depend on whether the shortcut is on by default.
        const bool desktop = wizard.checked(C::desktop_card);
        wizard.press(c.key);
        EXPECT_FALSE(wizard.message().has_value()) << utf8(wizard.message()->text);
        EXPECT_EQ(wizard.page(), c.page_after);
        EXPECT_EQ(wizard.options().platform, c.platform_after);
        // Staying on the page means the key toggled the card. Leaving it means the key went to the
        // primary button, and the untouched choice must have reached the options.
        if (c.focus == C::desktop_card && c.page_after == c.page) {
            EXPECT_NE(wizard.checked(C::desktop_card), desktop);
        } else if (c.focus == C::desktop_card) {
            EXPECT_EQ(wizard.options().desktop_shortcut, desktop);
        }
        close();
    }
}

TEST_F(WizardInputTest, EnterAndStartAnswerAMessageWithItsFocusedButtonAndEscapeIsCancel) {
    for (DialogKey key : {DialogKey::enter, DialogKey::start_button, DialogKey::space, DialogKey::a_button}) {
        Wizard& wizard = make(Platform::steamdeck);
        // No step has been played, so the installation thread waits in the script and the
        // installation is still running when the question is asked.
        start_install(wizard);
        wizard.escape();
        ASSERT_TRUE(wizard.message().has_value());
        wizard.navigate(Navigation::right);  // No
        wizard.press(key);
        EXPECT_FALSE(wizard.message().has_value());
        EXPECT_FALSE(wizard.cancel_requested());
        // The question opens afresh with Yes focused; the earlier move to No is not remembered.
        wizard.escape();
        wizard.press(key);  // Yes, the first button
        EXPECT_TRUE(wizard.cancel_requested());
        // A cancel request alone does not wake the waiting script. close() plays a failing step
        // and handles events until the wizard has finished, which also leaves the script's queue
        // empty for the next key.
        close();
    }
    Wizard& wizard = make(Platform::windows);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // Before the installation starts, Escape closes the wizard at once without a question, and the
    // exit code is 0.
    wizard.escape();
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 0);
}

TEST_F(WizardInputTest, ThePointerHoversPressesAndActivatesOnReleaseOverTheSameControl) {
    Wizard& wizard = make(Platform::windows);
    wizard.pointer_move(650, 620);  // over Next
    EXPECT_TRUE(state(wizard, C::primary).hovered);
    // Buttons are listed in painting order, and index 1 is Next on this page.
    EXPECT_EQ(items<Button>(wizard.scene())[1].look.face, rgb(0x74E0F6));
    wizard.pointer_down(650, 620);
    EXPECT_TRUE(state(wizard, C::primary).pressed);
    EXPECT_EQ(items<Button>(wizard.scene())[1].look.face, rgb(0x22A2C0));
    // Released elsewhere: nothing happens.
    wizard.pointer_move(100, 620);
    // Leaving the button while holding it drops the pressed look before the release.
    EXPECT_FALSE(state(wizard, C::primary).pressed);
    wizard.pointer_up(100, 620);
    EXPECT_EQ(wizard.page(), Wizard::page_version);
    // A disabled button neither lights up nor acts.
    click(wizard, 520, 620);  // Back on page 0
    EXPECT_FALSE(state(wizard, C::back).hovered);
    EXPECT_EQ(wizard.page(), Wizard::page_version);
    // A click on the second card chooses it; a click on Next goes on.
    click(wizard, 400, 330);
    EXPECT_EQ(wizard.options().platform, Platform::steamdeck);
    EXPECT_EQ(wizard.focus(), C::steamdeck_card);
    click(wizard, 650, 620);
    EXPECT_EQ(wizard.page(), Wizard::page_disc);
    wizard.pointer_move(650, 620);
    // No further move arrives once the pointer is outside the window, so leaving has to clear the
    // hover itself.
    wizard.pointer_leave();
    EXPECT_FALSE(state(wizard, C::primary).hovered);
    // A click in the edit box puts the focus there and does nothing else.
    click(wizard, 300, 250);
    EXPECT_EQ(wizard.focus(), C::disc_edit);
    EXPECT_EQ(wizard.page(), Wizard::page_disc);
}

TEST_F(WizardInputTest, AMessageTakesEveryInputUntilItIsAnswered) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // The disc check fails for a missing file, so advance() raises a message and stays on the
    // page. The text is kept, which lets the later advance() calls raise the message again.
    wizard.set_edit_text(C::disc_edit, u"/nowhere/Tessavon.iso");
    wizard.advance();
    ASSERT_TRUE(wizard.message().has_value());
    const Scene scene = wizard.scene();
    // While a message is open the scene offers only the message's own button as a control.
    ASSERT_EQ(scene.controls.size(), 1u);
    // Clicks on the page, Back, Cancel and Tab all stay inside the message.
    click(wizard, 520, 620);
    click(wizard, 790, 620);
    wizard.navigate(Navigation::next);
    wizard.back();
    wizard.cancel();
    EXPECT_TRUE(wizard.message().has_value());
    EXPECT_FALSE(wizard.closed());
    EXPECT_EQ(wizard.page(), Wizard::page_disc);
    // The button's place comes from the scene taken while the message was open, so this click does
    // not depend on the message's layout.
    const Rect ok = scene.controls[0].rect;
    click(wizard, ok.x + 5, ok.y + 5);
    EXPECT_FALSE(wizard.message().has_value());
    // Escape and Enter answer a message too.
    wizard.advance();
    wizard.escape();
    EXPECT_FALSE(wizard.message().has_value());
    wizard.advance();
    wizard.activate_focused();
    EXPECT_FALSE(wizard.message().has_value());
    EXPECT_EQ(wizard.page(), Wizard::page_disc);
}

TEST_F(WizardInputTest, TheCancelQuestionIsAnsweredByKeysWithYesFirst) {
    Wizard& wizard = make(Platform::steamdeck);
    start_install(wizard);
    wizard.escape();
    ASSERT_TRUE(wizard.message().has_value());
    wizard.navigate(Navigation::right);
    wizard.activate_focused();  // No
    EXPECT_FALSE(wizard.cancel_requested());
    wizard.escape();
    wizard.activate_focused();  // Yes, the first button
    EXPECT_TRUE(wizard.cancel_requested());
    // The line changes as soon as Yes is given, although the installation thread has not yet
    // played a step that could notice the request.
    EXPECT_EQ(utf8(wizard.status_line()), "Cancelling installation...");
}

TEST_F(WizardInputTest, BrowseForTheDiscAsksForAnIsoFileFromTheTypedText) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    wizard.set_edit_text(C::disc_edit, utf8_to_utf16((scratch / "old/guess.iso").string()));
    // Typing alone asks for nothing. The wizard opens no picker itself: the button leaves a
    // request, the view takes it and later hands back the choice through browse_result().
    EXPECT_FALSE(wizard.take_browse_request().has_value());
    wizard.activate(C::browse_disc);
    const auto request = wizard.take_browse_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_FALSE(wizard.take_browse_request().has_value());  // taken once
    EXPECT_EQ(request->id, C::browse_disc);
    EXPECT_EQ(utf8(request->title), "Select your Tessavon ISO");
    EXPECT_FALSE(request->folder);
    ASSERT_EQ(request->filters.size(), 2u);
    EXPECT_EQ(utf8(request->filters[0].name), "ISO disc image (*.iso)");
    EXPECT_EQ(utf8(request->filters[0].pattern), "*.iso");
    EXPECT_EQ(utf8(request->filters[1].name), "All files");
    EXPECT_EQ(utf8(request->filters[1].pattern), "*.*");
    // The typed path is passed on although no such file exists, unlike the folder request, which
    // starts only in an existing folder.
    EXPECT_EQ(request->start, scratch / "old/guess.iso");
    wizard.browse_result(C::browse_disc, demo_iso);
    EXPECT_EQ(utf8(wizard.edit_text(C::disc_edit)), demo_iso.string());
    // The row is updated by the result itself, without advancing the page.
    EXPECT_EQ(utf8(row_value(wizard.scene(), "Disc image")->text), "Found");
    // A result for the other Browse button does not touch this page.
    wizard.browse_result(C::browse_folder, scratch.path());
    EXPECT_EQ(utf8(wizard.edit_text(C::disc_edit)), demo_iso.string());
}

TEST_F(WizardInputTest, BrowseForTheFolderStartsInAnExistingDestinationOnly) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    struct Case {
        fs::path typed;
        fs::path start;
    };
    fs::create_directories(scratch / "games");
    put_file(scratch / "file.txt", "x");
    // A missing folder and a plain file both give an empty start with no error; neither counts as
    // a failure to read the path.
    const Case cases[] = {{scratch / "games", scratch / "games"}, {scratch / "missing", {}}, {scratch / "file.txt", {}}};
    for (const Case& c : cases) {
        wizard.set_edit_text(C::destination_edit, utf8_to_utf16(c.typed.string()));
        wizard.activate(C::browse_folder);
        const auto request = wizard.take_browse_request();
        ASSERT_TRUE(request.has_value());
        EXPECT_TRUE(request->folder);
        EXPECT_EQ(utf8(request->title), "Choose the Tessavon installation folder");
        EXPECT_EQ(request->start, c.start) << c.typed;
        EXPECT_EQ(request->start_error, "") << c.typed;
    }
    // A folder whose state cannot be read is the view's to report, after its picker is ready.
    const fs::path unreadable = scratch / std::string(300, 'n');
    wizard.set_edit_text(C::destination_edit, utf8_to_utf16(unreadable.string()));
    wizard.activate(C::browse_folder);
    const auto refused = wizard.take_browse_request();
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->start.empty());
    EXPECT_TRUE(refused->start_error.starts_with("filesystem error: status")) << refused->start_error;
    EXPECT_FALSE(wizard.message().has_value());
    // Set before the result, because accepting a folder queries its free space. 7 << 30 bytes is
    // shown as 7.0 GB, so the text counts in units of 2^30.
    available = std::uint64_t(7) << 30;
    wizard.browse_result(C::browse_folder, scratch / "games");
    EXPECT_EQ(utf8(wizard.edit_text(C::destination_edit)), (scratch / "games").string());
    EXPECT_EQ(queried_paths.back(), scratch / "games");
    EXPECT_EQ(utf8(wizard.free_space_text()), "7.0 GB on /");
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // The chosen folder is in the edit box first; this checks that it is also in the options after
    // the page is left.
    EXPECT_EQ(wizard.options().destination, scratch / "games");
}

TEST_F(WizardInputTest, AViewsOwnFailureIsShownAsAnErrorMessage) {
    Wizard& wizard = make(Platform::steamdeck);
    wizard.report_error("Cannot open folder chooser");
    ASSERT_TRUE(wizard.message().has_value());
    EXPECT_EQ(wizard.message()->kind, WizardMessage::Kind::error);
    EXPECT_EQ(utf8(wizard.message()->caption), "Tessavon Setup");
    EXPECT_EQ(utf8(wizard.message()->text), "Cannot open folder chooser");
    // Bytes that are not UTF-8 are shown, not thrown.
    wizard.activate(C::message_ok);
    wizard.report_error(std::string("Cannot read \xff folder"));
    // The byte 0xFF cannot occur in UTF-8, so it becomes the replacement character U+FFFD, whose
    // UTF-8 bytes are EF BF BD. The text around it is kept.
    EXPECT_EQ(utf8(wizard.message()->text), "Cannot read \xEF\xBF\xBD folder");
}

}  // namespace
}  // namespace tessavon::setup
