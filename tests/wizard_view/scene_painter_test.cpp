// The view's painter on the wizard's own scenes, rendered without a window by the same frame code.
#include "wizard/sdl/frame_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "wizard/wizard_fixture.h"

namespace tessavon::setup {
namespace {

using sdl_view::OffscreenFrame;

class PaintedWizardTest : public testing_support::WizardTest {
protected:
    // A member, so each test starts with a new frame. At its default size the tests probe it with
    // layout coordinates directly, without offset or scale.
    OffscreenFrame frame;
};

// The bar (266, 231)-(846, 239): its fill is max(height, width * value / 100) wide, so 1% is a dot.
TEST_F(PaintedWizardTest, TheProgressFillIsAtLeastAsWideAsTheBarIsHigh) {
    Wizard& wizard = make(Platform::steamdeck);
    // The helpers hold assertions of their own, and a fatal failure there returns only from the
    // helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(start_install(wizard));
    struct Case {
        int value;
        int fill_width;
    };
    // With whole numbers 580 * 2 / 100 is 11, 50% is 290 and 99% is 574. 1% would be 5, less than
    // the height of 8, so 8 is used.
    for (const Case& c : {Case{1, 8}, Case{2, 11}, Case{50, 290}, Case{99, 574}}) {
        ASSERT_NO_FATAL_FAILURE(step(testing_support::ScriptedInstall::Status{c.value, u"Installing"}));
        frame.render(wizard.scene().items);
        // The probes keep 2 or 3 pixels away from the edge of the fill. For 1% it ends at 274, so
        // 271 is filled and 276 is track. For 99% it ends at 840, which makes the last probe the
        // first pixel after it.
        const int end = 266 + c.fill_width;
        EXPECT_EQ(frame.pixel(267, 235), palette::accent) << c.value;
        EXPECT_EQ(frame.pixel(end - 3, 235), palette::accent) << c.value;
        EXPECT_EQ(frame.pixel(end + 2, 235), palette::track) << c.value;
        EXPECT_EQ(frame.pixel(840, 235), palette::track) << c.value;
    }
}

TEST_F(PaintedWizardTest, AWrappedTextIsMeasuredWithTheFontsThatPaintIt) {
    const sdl_view::ScenePainter& painter = frame.painter();
    // A range and not one number, as the height depends on the font; the measured line is then the
    // unit for the checks below.
    const int line = painter.text_height(u"One line", FontRole::body, 580);
    EXPECT_GE(line, 13);
    EXPECT_LE(line, 22);
    EXPECT_EQ(painter.text_height(u"", FontRole::body, 580), 0);
    EXPECT_EQ(painter.text_height(u"First\nSecond", FontRole::body, 580), 2 * line);
    const std::u16string words = u"Setup checks your disc, installs the game and converts the original movies and audio.";
    EXPECT_GT(painter.text_height(words, FontRole::body, 120), 3 * line);
}

// Filling a Deck's screen, the layout is centred on the background, and a message's shade darkens both.
TEST_F(PaintedWizardTest, TheShadeOfAMessageCoversTheBackgroundAroundTheLayout) {
    OffscreenFrame deck(1280, 800);
    // The layout is 1063 x 798 here, which leaves 108 columns on the left and 1 row above. So x 50
    // and 1275 and the point (640, 0) are background, while x 120 lies in the layout's step list.
    ASSERT_EQ(deck.layout(), (sdl_view::WindowLayout{116, 108, 1}));
    Wizard& wizard = make(Platform::steamdeck);
    deck.render(wizard.scene().items);
    EXPECT_EQ(deck.pixel(50, 400), palette::content);
    EXPECT_EQ(deck.pixel(1275, 400), palette::content);
    const Colour step_list = deck.pixel(120, 600);
    EXPECT_EQ(step_list, palette::step_list);
    wizard.report_error("Cannot open folder chooser");
    deck.render(wizard.scene().items);
    // The expected colour is black laid over the background with the shade's own alpha. The three
    // channels together may differ by 3, which leaves room for rounding.
    const Colour shaded = blend(palette::content, Colour{0, 0, 0}, palette::shade.a);
    for (auto [x, y] : {std::pair{50, 400}, {1275, 400}, {640, 0}}) {
        const Colour pixel = deck.pixel(x, y);
        EXPECT_LE(std::abs(pixel.r - shaded.r) + std::abs(pixel.g - shaded.g) + std::abs(pixel.b - shaded.b), 3)
            << x << ", " << y;
    }
    const Colour steps_shaded = deck.pixel(120, 600);
    EXPECT_LT(steps_shaded.r + steps_shaded.g + steps_shaded.b, step_list.r + step_list.g + step_list.b);
}

// Leaving the location page for an installed folder: the check's row sits below the cards, above the footer.
TEST_F(PaintedWizardTest, TheFolderCheckShowsItsRowBelowTheCards) {
    // The check below blocks on this gate, so the page stays in the middle of its check while it
    // is painted. If an assertion ends the test early, destroying the promise also makes the gate
    // ready, and the check is not left waiting.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    WizardServices services = this->services();
    services.check_installation = [gate](const std::filesystem::path&, Platform, const Report& report) {
        report.callback(u"Check the installed game", 37);
        gate.wait();
        return InstallationCheck{};
    };
    InstallOptions options;
    options.platform = Platform::windows;
    options.iso_path = demo_iso;
    options.destination = scratch / "Tessavon";
    testing_support::put_file(scratch / "Tessavon/installation.json", "{}");
    wizard_.emplace(options, services);
    Wizard& wizard = *wizard_;
    next(wizard);
    next(wizard);
    wizard.advance();
    // The report of 37 arrives as an event from the running check; it must be waited for and
    // handled before the scene can show the row.
    ASSERT_TRUE(wizard.wait_for_install_event(std::chrono::seconds(10)));
    wizard.handle_install_events();
    frame.render(wizard.scene().items);
    EXPECT_EQ(frame.pixel(285, 538), palette::accent) << "the row's dot";
    // Counts bright pixels in the value's area instead of comparing glyphs, so the exact shape of
    // the text does not matter.
    int lit = 0;
    for (int x = 430; x < 700; ++x) {
        for (int y = 530; y < 546; ++y) lit += frame.pixel(x, y).r > 150 ? 1 : 0;
    }
    EXPECT_GT(lit, 50) << "the row's value";
    for (int x = 266; x < 846; x += 4) EXPECT_NE(frame.pixel(x, 520), palette::accent) << "clear of the cards: " << x;
    // The gate must open before the loop, which would otherwise never end. The loop then handles
    // events until the check has finished, so the test does not leave it running.
    go.set_value();
    while (wizard.checking()) {
        wizard.wait_for_install_event(std::chrono::milliseconds(100));
        wizard.handle_install_events();
    }
}

}  // namespace
}  // namespace tessavon::setup
