// Whether a Wayland compositor SDL could choose offers a seat: SDL 2.26 crashes in SDL_Init on one without.
#pragma once

namespace tessavon::setup::sdl_view {

// True when a Wayland compositor answers on the usual socket ($WAYLAND_DISPLAY, else wayland-0) and announces
// no wl_seat (weston's headless backend, for one). False when none answers or libwayland-client is missing.
bool wayland_without_seat();

}  // namespace tessavon::setup::sdl_view
