// The window's scale: on a desktop from the display in quarter steps, filling a screen from the screen's size.
#include "wizard/sdl/window_layout.h"

#include <gtest/gtest.h>

#include "wizard/paint.h"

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

TEST(FitLayout, TakesTheLargestScaleThatFitsAndCentresTheLayout) {
    struct Case {
        int width;
        int height;
        WindowLayout layout;
    };
    const Case cases[] = {
        {880, 660, {96, 0, 0}},      // the layout's own size
        {1280, 800, {116, 108, 1}},  // a Steam Deck: 800 / 660 of the layout (1063 x 798), not 1.25 or 1
        {1100, 825, {120, 0, 0}},    // a desktop window at 1.25 keeps its scale
        {3840, 2160, {314, 481, 0}}, // the height decides: 2878 x 2159
        {1920, 1200, {174, 162, 2}}, // 1595 x 1196
        {400, 300, {48, 0, 0}},      // never below half size
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_layout(c.width, c.height), c.layout) << c.width << " x " << c.height;
        const WindowLayout layout = fit_layout(c.width, c.height);
        if (layout.dpi > 48) {
            EXPECT_LE(scale_layout(window_width, layout.dpi), c.width);
            EXPECT_LE(scale_layout(window_height, layout.dpi), c.height);
            EXPECT_TRUE(scale_layout(window_width, layout.dpi + 1) > c.width ||
                        scale_layout(window_height, layout.dpi + 1) > c.height)
                << "one step larger would not fit";
        }
    }
}

TEST(XftDpi, ReadsTheLastXftDpiOfTheResources) {
    struct Case {
        const char* resources;
        float dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
        {"  Xft.dpi :  144.5", 144.5f},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192},  // the last setting wins
        {"*dpi:\t192\nXft.dpix:\t192\n", 0},     // other resources
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(xft_dpi(c.resources), c.dpi) << c.resources;
}

TEST(GameModeSession, IsGamescopeOrASteamDeckSession) {
    struct Case {
        const char* current_desktop;
        const char* steam_deck;
        bool game_mode;
    };
    const Case cases[] = {
        {"gamescope", nullptr, true}, {nullptr, "1", true},        {"KDE", "1", true},
        {"KDE", nullptr, false},      {"ubuntu:GNOME", "0", false}, {"X-Generic:gamescope", nullptr, true},
        {nullptr, nullptr, false},    {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game_mode_session(c.current_desktop, c.steam_deck), c.game_mode)
            << (c.current_desktop ? c.current_desktop : "(unset)") << ", " << (c.steam_deck ? c.steam_deck : "(unset)");
    }
}

}  // namespace
}  // namespace tessavon::setup::sdl_view
