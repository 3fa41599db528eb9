// The wizard's window on Linux: SDL2 with Dear ImGui on SDL's software renderer.
#pragma once

#include <string>

#include "wizard/wizard.h"

namespace tessavon::setup::sdl_view {

// Opens the window titled "Tessavon Setup" and runs it until the wizard closes; returns the wizard's exit code.
// On a desktop it is 880 x 660 times the display's scale; with no window manager, in Steam's Game Mode or when
// the compositor makes it fullscreen, it fills the screen with the layout as large as fits, centred. Without a
// display it fails with a SetupError saying so.
int run_wizard_window(Wizard& wizard);

}  // namespace tessavon::setup::sdl_view
