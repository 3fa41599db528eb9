// A second, short connection to the X server through libX11's own functions, looked up with SDL's loader.
#include "wizard/sdl/x11_display.h"

#include <SDL.h>

namespace tessavon::setup::sdl_view {
namespace {

// The few libX11 calls used, by their documented signatures; Display is opaque, XIDs and atoms are unsigned long.
using OpenDisplay = void* (*)(const char*);
using CloseDisplay = int (*)(void*);
using ResourceManagerString = char* (*)(void*);
using InternAtom = unsigned long (*)(void*, const char*, int);
using DefaultRootWindow = unsigned long (*)(void*);
using GetWindowProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                  int*, unsigned long*, unsigned long*, unsigned char**);
using Free = int (*)(void*);
using ErrorHandler = int (*)(void*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

constexpr unsigned long window_type = 33;  // XA_WINDOW
bool x_error = false;

int note_error(void*, void*) {
    x_error = true;
    return 0;
}

struct Library {
    void* handle = SDL_LoadObject("libX11.so.6");
    ~Library() {
        if (handle != nullptr) SDL_UnloadObject(handle);
    }
    template <typename F>
    F get(const char* name) const {
        return reinterpret_cast<F>(SDL_LoadFunction(handle, name));
    }
};

}  // namespace

std::optional<X11Desktop> read_x11_desktop() {
    Library x11;
    if (x11.handle == nullptr) return std::nullopt;
    const auto open = x11.get<OpenDisplay>("XOpenDisplay");
    const auto close = x11.get<CloseDisplay>("XCloseDisplay");
    const auto resources = x11.get<ResourceManagerString>("XResourceManagerString");
    const auto intern = x11.get<InternAtom>("XInternAtom");
    const auto root_of = x11.get<DefaultRootWindow>("XDefaultRootWindow");
    const auto property = x11.get<GetWindowProperty>("XGetWindowProperty");
    const auto free = x11.get<Free>("XFree");
    const auto set_error_handler = x11.get<SetErrorHandler>("XSetErrorHandler");
    if (!open || !close || !resources || !intern || !root_of || !property || !free || !set_error_handler)
        return std::nullopt;
    void* display = open(nullptr);
    if (display == nullptr) return std::nullopt;

    X11Desktop desktop;
    if (const char* text = resources(display)) desktop.resources = text;
    // The window a window manager names on the root window, and names again on itself while it runs (a stale
    // one from a manager that has gone is not a manager).
    auto check_window = [&](unsigned long window, unsigned long atom) -> std::optional<unsigned long> {
        unsigned long type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        x_error = false;
        const int status = property(display, window, atom, 0, 1, 0, window_type, &type, &format, &items, &after, &data);
        std::optional<unsigned long> named;
        if (status == 0 && !x_error && data != nullptr && type == window_type && format == 32 && items == 1)
            named = *reinterpret_cast<unsigned long*>(data);
        if (data != nullptr) free(data);
        return named;
    };
    const unsigned long check = intern(display, "_NET_SUPPORTING_WM_CHECK", 1);
    if (check != 0) {
        const ErrorHandler previous = set_error_handler(note_error);
        const std::optional<unsigned long> named = check_window(root_of(display), check);
        desktop.window_manager = named && check_window(*named, check) == named;
        set_error_handler(previous);
    }
    close(display);
    return desktop;
}

}  // namespace tessavon::setup::sdl_view
