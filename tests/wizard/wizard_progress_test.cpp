// The installing page as the installation thread's messages reach it: progress, status texts, Cancel and its
// question, the lock of the final phase, elapsed time, and the end screens with their exit codes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "wizard/wizard_texts.h"
#include "wizard_fixture.h"

namespace tessavon::setup {
namespace {

using namespace testing_support;
using Status = ScriptedInstall::Status;

// Runs the wizard against a scripted installation on its own thread and checks how each message
// changes the installing page and the end screens. A test plays one step at a time: step() waits
// until the wizard has taken in a status, while finish() waits for the end. A status whose last
// value is false reports progress without looking for a cancel request, whereas other statuses end
// a cancelled installation. That difference lets a test decide exactly when a confirmed cancel
// takes effect. Two tests go further and set the system's stop flag, one of them handing over the
// events singly instead of through the queue.
class WizardProgressTest : public WizardTest {
protected:
    // Returns a wizard on the installing page with the installation waiting for its script. Google
    // Test's fatal assertions need a void function, so a failed start is recorded here but does
    // not end the calling test.
    Wizard& installing(Platform platform = Platform::steamdeck) {
        Wizard& wizard = make(platform);
        start_install(wizard);
        return wizard;
    }

    // Returns the only progress bar of the scene. It uses a non-fatal check because it returns a
    // value, and falls back to an empty bar so that front() is never called on an empty list.
    static ProgressBar bar(const Scene& scene) {
        const auto bars = items<ProgressBar>(scene);
        EXPECT_EQ(bars.size(), 1u);
        return bars.empty() ? ProgressBar{} : bars.front();
    }

    // Compares whole texts, not parts of them, so looking for 0% is not satisfied by 40%.
    static bool shows(const Scene& scene, const std::string& text) {
        const std::vector<std::string> shown = texts(scene);
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
};

// The state before the first message has arrived: the page already needs a status, a running timer
// and a usable focus.
TEST_F(WizardProgressTest, StartsOnCheckingYourDiscWithTheCancelButtonFocused) {
    Wizard& wizard = installing();
    EXPECT_EQ(wizard.page(), Wizard::page_installing);
    EXPECT_EQ(utf8(wizard.status_line()), "Checking your disc...");
    EXPECT_EQ(wizard.progress(), 0);
    EXPECT_TRUE(wizard.timer_running());
    // Cancel is the one footer button that is enabled here, so the keyboard has to start on it.
    EXPECT_EQ(wizard.focus(), ControlId::cancel);
    const Scene scene = wizard.scene();
    EXPECT_TRUE(shows(scene, "0%"));
    EXPECT_TRUE(shows(scene, "Elapsed 0m 00s"));
    // At zero the bar is really empty. The minimum width tested further down applies only once
    // there is some progress.
    EXPECT_EQ(bar(scene).fill.width, 0);
    // Page 4 cannot be left.
    wizard.advance();
    wizard.back();
    EXPECT_EQ(wizard.page(), Wizard::page_installing);
}

// Sends statuses through one wizard and compares number, text, phase list and bar after each of
// them.
TEST_F(WizardProgressTest, ProgressShowsTheShortStatusPercentagePhasesAndBar) {
    Wizard& wizard = installing();
    struct Case {
        int value;
        std::u16string sent;
        std::string line;
        // How many of the four phases are done, which is also the index of the current phase.
        int completed;
        int fill;  // of the 580 x 8 bar
    };
    // The fill is 580 x value / 100, cut off: 94 gives 545.2 and so 545. At 1 that would be 5, so
    // it is raised to 8, the height of the bar. The last text has no short form and is shown as it
    // was sent.
    const Case cases[] = {
        {1, u"Validate the original Tessavon disc", "Checking your disc...", 0, 8},  // a dot, not a sliver
        {3, u"Prepare the installation folder", "Preparing the installation folder...", 1, 17},
        {40, u"Install game resources: /archive/sound/bgm.a", "Installing game graphics, music and voice recordings...",
         1, 232},
        {80, u"Preparing movie: OPENING", "Preparing original movies and audio...", 2, 464},
        {85, u"Verify the installed game data", "Verifying the installed game...", 3, 493},
        {94, u"Prepare the native Steam Deck runtime", "Prepare the native Steam Deck runtime", 3, 545},
    };
    // The values have to rise from case to case, because the wizard is shared and its bar does not
    // go back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_NO_FATAL_FAILURE(step(Status{c.value, c.sent}));
        EXPECT_EQ(wizard.progress(), c.value);
        EXPECT_EQ(utf8(wizard.status_line()), c.line);
        const Scene scene = wizard.scene();
        EXPECT_TRUE(shows(scene, std::to_string(c.value) + "%"));
        EXPECT_TRUE(shows(scene, c.line));
        EXPECT_EQ(bar(scene).rect, (Rect{266, 231, 580, 8}));
        EXPECT_EQ(bar(scene).fill, (Rect{266, 231, c.fill, 8}));
        // Completed phases carry a green check; the current one is light and emphasised.
        const auto runs = items<TextRun>(scene);
        for (int phase = 0; phase < 4; ++phase) {
            const auto run = std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) {
                return r.text == install_phases[static_cast<std::size_t>(phase)];
            });
            ASSERT_NE(run, runs.end());
            // The phase rows are 26 apart and start at 263, so the fourth one is at 341.
            EXPECT_EQ(run->rect.y, 263 + 26 * phase);
            // With two phases completed, rows 0 and 1 are muted, row 2 has the normal text colour
            // and row 3 is dim.
            const Colour expected = phase < c.completed ? palette::muted : phase == c.completed ? palette::text : palette::dim;
            EXPECT_EQ(run->colour, expected) << phase;
        }
        const auto icons = items<StatusIcon>(scene);
        const auto checks = std::count_if(icons.begin(), icons.end(), [](const StatusIcon& icon) {
            // The x position limits the count to the phase list, so a check mark drawn elsewhere
            // on the page is not counted.
            return icon.rect.x == 266 && icon.accent == palette::success && icon.kind == GlyphKind::check;
        });
        EXPECT_EQ(checks, c.completed);
        EXPECT_TRUE(wizard.enabled(ControlId::cancel));
    }
}

// Movies are prepared side by side, so a lower value can arrive after a higher one.
TEST_F(WizardProgressTest, ProgressArrivingOutOfOrderNeverMovesTheBarBack) {
    Wizard& wizard = installing();
    ASSERT_NO_FATAL_FAILURE(step(Status{82, u"Prepared movie: B", false}));
    ASSERT_NO_FATAL_FAILURE(step(Status{80, u"Prepared movie: A", false}));
    EXPECT_EQ(wizard.progress(), 82);
    // 580 x 82 / 100 is 475.6, cut off to 475. The value of 80 would give 464.
    EXPECT_EQ(bar(wizard.scene()).fill.width, 580 * 82 / 100);
    EXPECT_TRUE(shows(wizard.scene(), "82%"));
    // The later text is still shown: only the value never goes back.
    EXPECT_EQ(utf8(wizard.status_line()), "Preparing original movies and audio...");
}

// Pins the border of the final phase: 96 can still be cancelled, 97 cannot.
TEST_F(WizardProgressTest, AboveNinetySixCancelIsLockedAndTheCloseBoxDoesNothing) {
    Wizard& wizard = installing();
    ASSERT_NO_FATAL_FAILURE(step(Status{96, u"Prepare the native Steam Deck runtime"}));
    EXPECT_FALSE(wizard.cancel_locked());
    EXPECT_TRUE(wizard.enabled(ControlId::cancel));
    // Sent without a cancel check, like the other statuses of the final phase in these tests.
    ASSERT_NO_FATAL_FAILURE(step(Status{97, u"Finish the verified installation", false}));
    EXPECT_TRUE(wizard.cancel_locked());
    EXPECT_FALSE(wizard.enabled(ControlId::cancel));
    EXPECT_TRUE(shows(wizard.scene(), "Cancel is unavailable while setup finishes the installation."));
    // The close box, the cancel call and Escape must all be stopped by the lock, without a
    // question, a request or a closed window.
    for (auto action : {&Wizard::close_box, &Wizard::cancel, &Wizard::escape}) {
        (wizard.*action)();
        EXPECT_FALSE(wizard.message().has_value());
        EXPECT_FALSE(wizard.closed());
        EXPECT_FALSE(wizard.cancel_requested());
    }
    // The button's own route is tried as well, since a disabled control could still be activated
    // from code.
    wizard.activate(ControlId::cancel);
    EXPECT_FALSE(wizard.message().has_value());
    const auto buttons = items<Button>(wizard.scene());
    const auto cancel = std::find_if(buttons.begin(), buttons.end(), [](const Button& b) { return b.id == ControlId::cancel; });
    ASSERT_NE(cancel, buttons.end());
    // The painted button has to agree with enabled(), or the user would see a button that seems to
    // work.
    EXPECT_FALSE(cancel->state.enabled);
}

// Runs both ways of asking on the same wizard, so the second round also proves that the first No
// left nothing behind.
TEST_F(WizardProgressTest, CancelAsksAndNoChangesNothing) {
    Wizard& wizard = installing();
    for (auto ask : {&Wizard::cancel, &Wizard::close_box}) {
        (wizard.*ask)();
        ASSERT_TRUE(wizard.message().has_value());
        EXPECT_EQ(wizard.message()->kind, WizardMessage::Kind::question);
        EXPECT_EQ(utf8(wizard.message()->caption), "Cancel installation");
        EXPECT_EQ(utf8(wizard.message()->text), "Cancel installation? Your existing installation will be preserved.");
        const Scene scene = wizard.scene();
        EXPECT_TRUE(scene.modal);
        // Only the two answers can be reached while the question is open; the page's own buttons
        // are out of reach.
        ASSERT_EQ(scene.controls.size(), 2u);
        EXPECT_EQ(scene.controls[0].id, ControlId::message_yes);
        EXPECT_EQ(scene.controls[1].id, ControlId::message_no);
        std::map<ControlId, std::string> captions;
        for (const Button& button : items<Button>(scene)) captions[button.id] = utf8(button.caption);
        EXPECT_EQ(captions[ControlId::message_yes], "Yes");
        EXPECT_EQ(captions[ControlId::message_no], "No");
        EXPECT_TRUE(shows(scene, "Cancel installation? Your existing installation will be preserved."));
        // No closes the question and leaves Cancel enabled, so the user can ask again later.
        wizard.activate(ControlId::message_no);
        EXPECT_FALSE(wizard.message().has_value());
        EXPECT_FALSE(wizard.cancel_requested());
        EXPECT_TRUE(wizard.enabled(ControlId::cancel));
    }
    // Escape answers the question with No.
    wizard.cancel();
    // With a question open, Escape answers it. It must not count as another cancel.
    wizard.escape();
    EXPECT_FALSE(wizard.message().has_value());
    EXPECT_FALSE(wizard.cancel_requested());
}

// Once a cancel is confirmed the Cancel button is disabled, but the close box still reacts with
// the same question until the lock sets in.
TEST_F(WizardProgressTest, AfterAConfirmedCancelTheCloseBoxAsksAgainUntilTheFinalPhase) {
    Wizard& wizard = installing();
    wizard.cancel();
    wizard.activate(ControlId::message_yes);
    // The rest of the test is about a request that already exists, so it stops here if there is
    // none.
    ASSERT_TRUE(wizard.cancel_requested());
    wizard.close_box();
    ASSERT_TRUE(wizard.message().has_value());
    EXPECT_EQ(wizard.message()->kind, WizardMessage::Kind::question);
    EXPECT_EQ(utf8(wizard.message()->text), "Cancel installation? Your existing installation will be preserved.");
    // Answering No to the second question must not undo the Yes given to the first.
    wizard.activate(ControlId::message_no);
    // No takes nothing back, and the window stays.
    EXPECT_TRUE(wizard.cancel_requested());
    EXPECT_FALSE(wizard.closed());
    // A status that checked for cancelling would end the installation here, and the final phase
    // would never be reached.
    ASSERT_NO_FATAL_FAILURE(step(Status{97, u"Finish the verified installation", false}));
    // The lock now wins over the pending request, so the close box no longer asks.
    wizard.close_box();
    EXPECT_FALSE(wizard.message().has_value());
}

// The question may be opened before the lock and answered after it. Reaching 97 neither closes the
// question nor makes the answer disappear.
TEST_F(WizardProgressTest, AYesAnsweredAfterTheFinalPhaseBeganStillStopsOfferingCancel) {
    Wizard& wizard = installing();
    wizard.close_box();
    ASSERT_NO_FATAL_FAILURE(step(Status{97, u"Finish the verified installation", false}));
    ASSERT_TRUE(wizard.message().has_value());
    ASSERT_TRUE(wizard.cancel_locked());
    // The request is recorded and shown although it comes too late to have an effect.
    wizard.activate(ControlId::message_yes);
    EXPECT_TRUE(wizard.cancel_requested());
    EXPECT_FALSE(wizard.enabled(ControlId::cancel));
    EXPECT_EQ(utf8(wizard.status_line()), "Cancelling installation...");
    EXPECT_TRUE(shows(wizard.scene(), "Setup will stop as soon as it safely can."));
    // The installation was past its last check: it ends as it would have.
    script.play(ScriptedInstall::Succeed{Json{{"seconds", 3.0}}});
    ASSERT_NO_FATAL_FAILURE(finish());
    // The result comes from how the installation ended, not from the request, so the exit code is
    // that of a success.
    EXPECT_TRUE(wizard.succeeded());
    EXPECT_EQ(wizard.exit_code(), 0);
}

// Follows a cancel from the question to the closed window: the status text is frozen at once, the
// bar goes on, and the end comes from the installation.
TEST_F(WizardProgressTest, ConfirmedCancelKeepsItsStatusWhileTheBarMovesAndEndsCancelled) {
    Wizard& wizard = installing();
    ASSERT_NO_FATAL_FAILURE(step(Status{40, u"Install game resources: /archive/a.a"}));
    wizard.cancel();
    wizard.activate(ControlId::message_yes);
    EXPECT_TRUE(wizard.cancel_requested());
    EXPECT_EQ(utf8(wizard.status_line()), "Cancelling installation...");
    // A second request would add nothing, so the button is disabled as soon as the first is
    // confirmed.
    EXPECT_FALSE(wizard.enabled(ControlId::cancel));
    EXPECT_TRUE(shows(wizard.scene(), "Setup will stop as soon as it safely can."));
    // Movie threads still report while the installation winds down.
    ASSERT_NO_FATAL_FAILURE(step(Status{78, u"Prepared movie: OPENING", false}));
    EXPECT_EQ(wizard.progress(), 78);
    EXPECT_EQ(utf8(wizard.status_line()), "Cancelling installation...");
    EXPECT_TRUE(shows(wizard.scene(), "78%"));
    // Its next check ends it.
    script.play(Status{79, u"Install game resources: /archive/b.a"});
    // Uses finish() and not step(), because the request is found at this status and the
    // installation ends instead of carrying on.
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_FALSE(wizard.succeeded());
    EXPECT_EQ(utf8(wizard.title()), "Installation cancelled");
    EXPECT_EQ(utf8(wizard.error_text()), "Installation cancelled. Your existing installation is preserved.");
    EXPECT_EQ(wizard.step_states().back(), StepState::cancelled);
    const Scene scene = wizard.scene();
    EXPECT_TRUE(shows(scene, "Installation cancelled. Your existing installation is preserved."));
    const auto icons = items<StatusIcon>(scene);
    // Tells the cancelled screen from the failed one, which has a cross in the failure colour at
    // the same place.
    EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [](const StatusIcon& icon) {
        return icon.rect == Rect{266, 141, 40, 40} && icon.accent == palette::warning && icon.fill == palette::warning_fill &&
               icon.kind == GlyphKind::warning;
    }));
    EXPECT_FALSE(wizard.timer_running());
    // The end screen stays until the user closes it. A cancelled installation then reports 1,
    // unlike a wizard left before installing.
    wizard.advance();
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 1);
}

// Uses the fixture's clock, so no real time has to pass. During the installation the clock counts;
// afterwards the installation's own figure does.
TEST_F(WizardProgressTest, ElapsedTimeFollowsTheClockAndTheSuccessUsesTheInstallationsSeconds) {
    Wizard& wizard = installing();
    // 125000 ms are 125 seconds, which is 2 minutes and 5 seconds.
    clock_ms = 125'000;
    EXPECT_EQ(utf8(wizard.elapsed_text()), "2m 05s");
    EXPECT_TRUE(shows(wizard.scene(), "Elapsed 2m 05s"));
    // One millisecond short of the next second still shows 05, because parts of a second are cut
    // off.
    clock_ms = 125'999;
    EXPECT_TRUE(shows(wizard.scene(), "Elapsed 2m 05s"));
    script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}, {"seconds", 187.6}}});
    ASSERT_NO_FATAL_FAILURE(finish());
    // Moves the clock on to 15 minutes, so a screen that still read it would show a different
    // time. The reported 187.6 seconds become 187, or 3m 07s.
    clock_ms = 900'000;
    const auto time = row_value(wizard.scene(), "Time taken");
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(utf8(time->text), "3m 07s");
}

// Checks the rows of the success screen per platform, and that odd warning data does no harm.
TEST_F(WizardProgressTest, SuccessShowsTheResultRowsAndTheFirstWarning) {
    struct Case {
        Platform platform;
        Json warnings;
        std::string folder_label;
        std::string shortcuts;
        std::string warning;
    };
    // Only the first warning is shown. An entry that is not a string, or a value that is not a
    // list, counts as no warning and does not disturb the success.
    const Case cases[] = {
        {Platform::windows,
         Json::array({"Installed successfully, but a shortcut could not be created: Cannot write", "second"}),
         "Installed to", "Start menu", "Installed successfully, but a shortcut could not be created: Cannot write"},
        {Platform::windows, Json::array({7}), "Installed to", "Start menu", ""},  // not a string
        {Platform::steamdeck, Json::array(), "Portable folder", "None (portable folder)", ""},
        {Platform::steamdeck, Json("not a list"), "Portable folder", "None (portable folder)", ""},
    };
    for (const Case& c : cases) {
        Wizard& wizard = installing(c.platform);
        script.play(ScriptedInstall::Succeed{Json{{"warnings", c.warnings}, {"seconds", 3.0}}});
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_TRUE(wizard.succeeded());
        // No status was played in this test, so the 100 comes from the success itself.
        EXPECT_EQ(wizard.progress(), 100);
        EXPECT_EQ(utf8(wizard.warning_text()), c.warning);
        const Scene scene = wizard.scene();
        const auto folder = row_value(scene, c.folder_label);
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(utf8(folder->text), (scratch / "Tessavon").string());
        EXPECT_EQ(utf8(row_value(scene, "Shortcuts")->text), c.shortcuts);
        // For the cases without a warning this looks for an empty text, so the screen must not
        // paint an empty line in its place either.
        EXPECT_EQ(shows(scene, c.warning), !c.warning.empty());
        const auto glyphs = items<Glyph>(scene);
        // The warning sign must appear and vanish together with the text.
        EXPECT_EQ(std::any_of(glyphs.begin(), glyphs.end(),
                              [](const Glyph& g) { return g.kind == GlyphKind::warning && g.colour == palette::warning; }),
                  !c.warning.empty());
        EXPECT_EQ(shows(scene, "On the Deck, open a terminal in that folder and run:\nsh ./launch.sh"),
                  c.platform == Platform::steamdeck);
        const auto icons = items<StatusIcon>(scene);
        EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [](const StatusIcon& icon) {
            return icon.rect == Rect{266, 141, 40, 40} && icon.accent == palette::success && icon.kind == GlyphKind::check;
        }));
        EXPECT_EQ(wizard.exit_code(), 0);
        close();
    }
}

// The box grows with the error text between a lower and an upper limit, and the text is measured
// at the width it is later painted with.
TEST_F(WizardProgressTest, FailureShowsTheMessageInABoxSizedToTheText) {
    struct Case {
        int measured;
        int box_height;
    };
    // The text height is held between 20 and 305, and the box adds 24. A measured 0 gives a box of
    // 44, 64 gives 88, and 900 gives 329.
    const Case cases[] = {{0, 20 + 24}, {20, 20 + 24}, {64, 64 + 24}, {305, 305 + 24}, {900, 305 + 24}};
    for (const Case& c : cases) {
        Wizard& wizard = installing();
        std::vector<int> widths;
        // Returns the same height for every text but notes the width only for the error, since
        // other texts may be measured too. It is set before the end arrives, so the failure screen
        // is laid out with it.
        wizard.set_text_measure([&](const std::u16string& text, FontRole, int width) {
            if (text == u"Missing disc resource: /archive/x.a") widths.push_back(width);
            return c.measured;
        });
        script.play(ScriptedInstall::Fail{"Missing disc resource: /archive/x.a"});
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_EQ(utf8(wizard.title()), "Installation failed");
        EXPECT_EQ(utf8(wizard.error_text()), "Missing disc resource: /archive/x.a");
        const Scene scene = wizard.scene();
        const auto runs = items<TextRun>(scene);
        const auto error = std::find_if(runs.begin(), runs.end(),
                                        [](const TextRun& r) { return r.text == u"Missing disc resource: /archive/x.a"; });
        ASSERT_NE(error, runs.end());
        EXPECT_TRUE(error->wrap);
        EXPECT_EQ(error->rect.width, 548);
        // Takes the 24 off again, which leaves the limited text height and not the measured one.
        EXPECT_EQ(error->rect.height, c.box_height - 24);
        const auto boxes = items<RoundedBox>(scene);
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const RoundedBox& box) {
            return box.rect == Rect{266, 211, 580, c.box_height};
        })) << c.measured;
        ASSERT_FALSE(widths.empty());
        // The measuring width has to equal the painted width of 548, or the lines would break
        // differently from what the height was worked out for.
        EXPECT_EQ(widths.front(), 548);
        const auto icons = items<StatusIcon>(scene);
        EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [](const StatusIcon& icon) {
            return icon.rect == Rect{266, 141, 40, 40} && icon.accent == palette::failure && icon.kind == GlyphKind::cross;
        }));
        EXPECT_EQ(wizard.exit_code(), 1);
        close();
    }
}

// The window closes after a launch that worked or was not wanted. If the launch fails, it stays
// open to show the reason.
TEST_F(WizardProgressTest, FinishLaunchesTheWindowsGameWhenCheckedAndStaysWhenItCannot) {
    struct Case {
        bool uncheck;
        bool fails;
        std::size_t launches;
        bool closed;
    };
    // In the last case one launch is still recorded: it was tried, and only then reported as
    // failed.
    const Case cases[] = {{false, false, 1, true}, {true, false, 0, true}, {false, true, 1, false}};
    for (const Case& c : cases) {
        // The list belongs to the fixture and would otherwise carry launches over from the case
        // before.
        launches.clear();
        launch_fails = c.fails;
        Wizard& wizard = installing(Platform::windows);
        script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}, {"seconds", 1.0}}});
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_TRUE(wizard.checked(ControlId::launch_card));
        if (c.uncheck) wizard.activate(ControlId::launch_card);
        wizard.activate(ControlId::primary);
        // Fatal, because the entries are read by index below.
        ASSERT_EQ(launches.size(), c.launches);
        if (c.launches == 1) {
            EXPECT_EQ(launches[0].first, scratch / "Tessavon" / "tessavon.exe");
            // The game is started with its own folder as the second path, not with the folder
            // setup runs in.
            EXPECT_EQ(launches[0].second, scratch / "Tessavon");
        }
        EXPECT_EQ(wizard.closed(), c.closed);
        if (c.fails) {
            ASSERT_TRUE(wizard.message().has_value());
            EXPECT_EQ(utf8(wizard.message()->text), "Cannot launch the installed game");
        }
        // A failed launch does not turn a finished installation into a failure, so the code stays
        // 0 in all three cases.
        EXPECT_EQ(wizard.exit_code(), 0);
        close();
    }
}

// The portable folder is meant for another device, so the button just closes the window here.
TEST_F(WizardProgressTest, TheSteamDeckEndPageOffersNoLaunch) {
    Wizard& wizard = installing(Platform::steamdeck);
    script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}, {"seconds", 1.0}}});
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_FALSE(wizard.has_control(ControlId::launch_card));
    wizard.advance();
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(wizard.closed());
}

// After the end there is nothing left to cancel, so both ways out close at once and ask nothing.
// The exit code still tells of the failure.
TEST_F(WizardProgressTest, AfterTheEndCancelAndTheCloseBoxClose) {
    for (bool close_box : {false, true}) {
        Wizard& wizard = installing();
        script.play(ScriptedInstall::Fail{"Disc read error"});
        ASSERT_NO_FATAL_FAILURE(finish());
        if (close_box) {
            wizard.close_box();
        } else {
            wizard.escape();
        }
        EXPECT_TRUE(wizard.closed());
        EXPECT_EQ(wizard.exit_code(), 1);
        close();
    }
}

// The installation can end while the user is still thinking about the question. The question has
// to go, because no answer could change anything.
TEST_F(WizardProgressTest, AQuestionLeftOpenWhenTheInstallationEndsIsWithdrawn) {
    Wizard& wizard = installing();
    wizard.cancel();
    ASSERT_TRUE(wizard.message().has_value());
    script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}, {"seconds", 1.0}}});
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_FALSE(wizard.message().has_value());
    // A Yes that arrives late, such as a click already on its way, must not turn the success into
    // a cancel.
    wizard.activate(ControlId::message_yes);
    EXPECT_FALSE(wizard.cancel_requested());
    EXPECT_EQ(utf8(wizard.title()), "Portable folder ready");
}

// The wake tells the window that a message is waiting, so it has to come from the sending thread
// and once for each message.
TEST_F(WizardProgressTest, TheWakeIsCalledFromTheInstallationThreadForEveryMessage) {
    Wizard& wizard = make(Platform::steamdeck);
    // Both values are atomic because the callback runs on the installation thread while the test
    // reads them here.
    std::atomic<int> wakes{0};
    std::atomic<bool> on_window_thread{false};
    const auto window_thread = std::this_thread::get_id();
    // Set before the installation starts, so that no message can be sent without it.
    wizard.set_wake([&] {
        ++wakes;
        if (std::this_thread::get_id() == window_thread) on_window_thread = true;
    });
    start_install(wizard);
    ASSERT_NO_FATAL_FAILURE(step(Status{5, u"Install game resources: /archive/a.a"}));
    script.play(ScriptedInstall::Succeed{Json::object()});
    ASSERT_NO_FATAL_FAILURE(finish());
    // One status and one end make two messages, so two wakes.
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_FALSE(on_window_thread.load());
}

// A stop from the system means the same as a confirmed cancel, but without a question, and the
// window closes by itself once the installation is over.
TEST_F(WizardProgressTest, AStopRequestFromTheSystemCancelsWithoutAskingAndClosesAtTheEnd) {
    struct Case {
        std::string when;
        int progress_before;  // -1: before the installation starts
        bool question_open;
        bool cancelled;
        int exit_code;
    };
    // Before the installation there is nothing to undo, so the code is 0. At 40 the stop cancels
    // and gives 1. At 97 the lock holds: the installation succeeds, gives 0 and only the closing
    // remains.
    const Case cases[] = {
        {"before installing", -1, false, false, 0},
        {"while installing", 40, false, true, 1},
        {"while the question is open", 40, true, true, 1},
        {"in the final phase", 97, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::atomic<bool> stop{false};
        WizardServices s = services();
        // The wizard looks at this flag while it handles events, which is why the test calls the
        // handler itself after setting it.
        s.interrupted = &stop;
        InstallOptions options;
        options.platform = Platform::steamdeck;
        options.iso_path = demo_iso;
        options.destination = scratch / "Tessavon";
        Wizard& wizard = wizard_.emplace(options, s);
        if (c.progress_before >= 0) {
            start_install(wizard);
            // Sent without a cancel check, so the installation is still running when the stop
            // request comes.
            ASSERT_NO_FATAL_FAILURE(step(Status{c.progress_before, u"Install game resources: /archive/a.a", false}));
        }
        if (c.question_open) wizard.cancel();
        EXPECT_FALSE(wizard.handle_install_events());  // nothing asked yet
        stop = true;
        // Returns true although no message is waiting: noticing the stop request counts as a
        // change.
        EXPECT_TRUE(wizard.handle_install_events());
        // An open question is withdrawn, since the system's request has already answered it.
        EXPECT_FALSE(wizard.message().has_value());
        if (c.progress_before < 0) {
            EXPECT_TRUE(wizard.closed());
        } else {
            EXPECT_FALSE(wizard.closed());  // the installation ends first
            EXPECT_EQ(wizard.cancel_requested(), c.cancelled);
            // Both branches are wrapped in Step to give them a common type. A cancelled
            // installation ends at the next checking status; the other one has to be told to
            // succeed.
            script.play(c.cancelled ? ScriptedInstall::Step{Status{50, u"Install game resources: /archive/b.a"}}
                                    : ScriptedInstall::Step{ScriptedInstall::Succeed{Json::object()}});
            ASSERT_NO_FATAL_FAILURE(finish());
            EXPECT_EQ(wizard.succeeded(), !c.cancelled);
            // Nobody pressed a button: the stop request is remembered and closes the window when
            // the end arrives.
            EXPECT_TRUE(wizard.closed());
        }
        EXPECT_EQ(wizard.exit_code(), c.exit_code);
        close();
    }
}

// A Win32 window carries each event as a posted message and hands it back one at a time.
TEST_F(WizardProgressTest, EventsForwardedOneByOneEndTheInstallationAsQueuedOnesDo) {
    // Declared before the wizard is built, because its services keep a pointer to this flag.
    std::atomic<bool> stop{false};
    WizardServices s = services();
    s.interrupted = &stop;
    InstallOptions options;
    options.platform = Platform::steamdeck;
    options.iso_path = demo_iso;
    options.destination = scratch / "Tessavon";
    Wizard& wizard = wizard_.emplace(options, s);
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<InstallEvent> carried;
    // Takes the place of the wizard's own queue. It runs on the installation thread, so the list
    // is filled under the lock and the waiting test is then woken.
    wizard.set_event_forward([&](InstallEvent event) {
        std::lock_guard lock(mutex);
        carried.push_back(std::move(event));
        posted.notify_all();
    });
    // Plays the part of the window's message loop: waits for one event, takes it out and hands it
    // to the wizard on this thread.
    auto deliver_next = [&] {
        std::unique_lock lock(mutex);
        // The time limit turns an event that never comes into a failed test instead of a hang. The
        // check is not fatal, so the next line has to leave before front() is called on an empty
        // list.
        EXPECT_TRUE(posted.wait_for(lock, std::chrono::seconds(10), [&] { return !carried.empty(); }));
        if (carried.empty()) return;
        const InstallEvent event = std::move(carried.front());
        carried.pop_front();
        // Released before the wizard handles the event, so that the installation thread can post
        // the next one in the meantime.
        lock.unlock();
        wizard.handle_install_event(event);
    };
    start_install(wizard);
    script.play(Status{40, u"Install game resources: /archive/a.a"});
    deliver_next();
    EXPECT_EQ(wizard.progress(), 40);
    EXPECT_EQ(utf8(wizard.status_line()), "Installing game graphics, music and voice recordings...");
    EXPECT_FALSE(wizard.handle_install_events());  // nothing is queued on this path
    // A stop request is seen with the next message.
    stop = true;
    // Does not check for cancelling, so this message arrives as a normal status and the wizard
    // notices the stop while handling it.
    script.play(Status{41, u"Install game resources: /archive/b.a", false});
    deliver_next();
    EXPECT_TRUE(wizard.cancel_requested());
    EXPECT_EQ(utf8(wizard.status_line()), "Cancelling installation...");
    // The request is found at this status, so the one event delivered next is already the end of
    // the installation.
    script.play(Status{42, u"Install game resources: /archive/c.a"});
    deliver_next();
    EXPECT_TRUE(wizard.finished());
    EXPECT_EQ(utf8(wizard.title()), "Installation cancelled");
    // The window closes by itself here too, as it does when the events come through the queue.
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 1);
}

}  // namespace
}  // namespace tessavon::setup
