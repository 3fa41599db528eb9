// The wizard's window on Linux: SDL2 with Dear ImGui on SDL's software renderer.
#pragma once

#include <string>

#include "wizard/wizard.h"

namespace tessavon::setup::sdl_view {

// Opens the 880 x 660 window (times the display's scale) titled "Tessavon Setup" and runs it until the wizard
// closes; returns the wizard's exit code. Without a display it fails with a SetupError saying so.
int run_wizard_window(Wizard& wizard);

// The window's scale from the display's dots per inch (0 when unknown): a quarter step, at least 1, and small
// enough that the window fits the usable area of the display.
int window_dpi(float display_dpi, int usable_width, int usable_height);

}  // namespace tessavon::setup::sdl_view
