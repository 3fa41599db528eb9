// The view's painter on the wizard's own scenes, rendered without a window by the same frame code.
#include "wizard/sdl/frame_renderer.h"

#include <gtest/gtest.h>

#include "wizard/wizard_fixture.h"

namespace tessavon::setup {
namespace {

using sdl_view::OffscreenFrame;

class PaintedWizardTest : public testing_support::WizardTest {
protected:
    OffscreenFrame frame;
};

// The bar (266, 231)-(846, 239): its fill is max(height, width * value / 100) wide, so 1% is a dot.
TEST_F(PaintedWizardTest, TheProgressFillIsAtLeastAsWideAsTheBarIsHigh) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(start_install(wizard));
    struct Case {
        int value;
        int fill_width;
    };
    for (const Case& c : {Case{1, 8}, Case{2, 11}, Case{50, 290}, Case{99, 574}}) {
        ASSERT_NO_FATAL_FAILURE(step(testing_support::ScriptedInstall::Status{c.value, u"Installing"}));
        frame.render(wizard.scene().items);
        const int end = 266 + c.fill_width;
        EXPECT_EQ(frame.pixel(267, 235), palette::accent) << c.value;
        EXPECT_EQ(frame.pixel(end - 3, 235), palette::accent) << c.value;
        EXPECT_EQ(frame.pixel(end + 2, 235), palette::track) << c.value;
        EXPECT_EQ(frame.pixel(840, 235), palette::track) << c.value;
    }
}

TEST_F(PaintedWizardTest, AWrappedTextIsMeasuredWithTheFontsThatPaintIt) {
    const sdl_view::ScenePainter& painter = frame.painter();
    const int line = painter.text_height(u"One line", FontRole::body, 580);
    EXPECT_GE(line, 13);
    EXPECT_LE(line, 22);
    EXPECT_EQ(painter.text_height(u"", FontRole::body, 580), 0);
    EXPECT_EQ(painter.text_height(u"First\nSecond", FontRole::body, 580), 2 * line);
    const std::u16string words = u"Setup checks your disc, installs the game and converts the original movies and audio.";
    EXPECT_GT(painter.text_height(words, FontRole::body, 120), 3 * line);
}

}  // namespace
}  // namespace tessavon::setup
