// The window's scale from the display: quarter steps, never below 1, and never larger than the screen.
#include "wizard/sdl/window_layout.h"

#include <gtest/gtest.h>

namespace tessavon::setup::sdl_view {
namespace {

TEST(WindowDpi, FollowsTheDisplayInQuarterStepsWithinTheUsableArea) {
    struct Case {
        float display_dpi;
        int usable_width;
        int usable_height;
        int dpi;
    };
    const Case cases[] = {
        {0, 1280, 800, 96},      // unknown: 96
        {60, 1920, 1080, 96},    // never smaller than the layout
        {100, 1920, 1080, 96},   // 1.04 rounds to 1
        {120, 1920, 1080, 120},  // 1.25
        {144, 3840, 2160, 144},  // 1.5
        {192, 3840, 2160, 192},  // 2
        {192, 1920, 1080, 144},  // 2 does not fit 1080 rows: 1.5 does (990 + title)
        {215, 1280, 800, 96},    // a Steam Deck's panel: only 1 fits 800 rows
        {144, 0, 0, 144},        // usable area unknown: as the display says
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_dpi(c.display_dpi, c.usable_width, c.usable_height), c.dpi)
            << c.display_dpi << " dpi on " << c.usable_width << " x " << c.usable_height;
    }
}

}  // namespace
}  // namespace tessavon::setup::sdl_view
