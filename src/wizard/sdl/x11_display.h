// What the X server says about the desktop that SDL does not: its X resources and whether a window manager runs.
#pragma once

#include <optional>
#include <string>

namespace tessavon::setup::sdl_view {

struct X11Desktop {
    std::string resources;        // the RESOURCE_MANAGER property of the root window (empty when none)
    bool window_manager = false;  // a window manager announces itself (_NET_SUPPORTING_WM_CHECK)
};

// Asks the X server of $DISPLAY through the X library SDL loads (found at run time, so nothing links it);
// none when the library or the server cannot be reached.
std::optional<X11Desktop> read_x11_desktop();

}  // namespace tessavon::setup::sdl_view
