// Where the 880 x 660 layout goes in the window: its scale, and its place when the window is larger.
#pragma once

#include <string>

namespace tessavon::setup::sdl_view {

struct WindowLayout {
    int dpi = 96;  // 96 times the layout's scale
    int x = 0;     // the layout's top-left corner in window pixels
    int y = 0;
    friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

// The largest scale at which the layout fits a window of this size (in steps of 1/96, not below half size),
// centred in it; the rest of the window is background.
WindowLayout fit_layout(int width, int height);

// A desktop window's scale from the display's dots per inch (0 when unknown): a quarter step, at least 1, and
// small enough that the window fits the usable area of the display.
int window_dpi(float display_dpi, int usable_width, int usable_height);

// Xft.dpi from X resources as the RESOURCE_MANAGER property holds them ("Xft.dpi:\t192" lines); 0 when absent
// or not a positive number.
float xft_dpi(const std::string& resources);

// The session fills the screen with whatever runs (Steam's Game Mode): XDG_CURRENT_DESKTOP names gamescope or
// SteamDeck is 1. Takes the variables' values (null when unset).
bool game_mode_session(const char* current_desktop, const char* steam_deck);

}  // namespace tessavon::setup::sdl_view
