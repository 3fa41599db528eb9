// A short connection through libwayland-client's own functions, looked up with SDL's loader: the registry's
// globals after one round trip.
#include "wizard/sdl/wayland_seat.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace tessavon::setup::sdl_view {
namespace {

// The calls used, by their documented signatures; displays and proxies are opaque.
using Connect = void* (*)(const char*);
using Disconnect = void (*)(void*);
using MarshalConstructor = void* (*)(void*, std::uint32_t, const void*, ...);
using AddListener = int (*)(void*, void (**)(void), void*);
using Roundtrip = int (*)(void*);
using ProxyDestroy = void (*)(void*);

constexpr std::uint32_t get_registry = 1;  // wl_display.get_registry(new_id)

// wl_registry's two events, in order.
struct RegistryListener {
    // Called by position through an array of plain function pointers, so the order and the
    // signatures must stay as they are.
    void (*global)(void* data, void* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void (*global_remove)(void* data, void* registry, std::uint32_t name);
};

// `data` is the caller's flag. It is only ever set, so globals announced after the seat don't
// clear it.
void on_global(void* data, void*, std::uint32_t, const char* interface, std::uint32_t) {
    if (interface != nullptr && std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
// Does nothing, but must exist: libwayland aborts on an event whose handler is null.
void on_global_remove(void*, void*, std::uint32_t) {}

}  // namespace

bool wayland_without_seat() {
    void* library = SDL_LoadObject("libwayland-client.so.0");
    if (library == nullptr) return false;
    const auto connect = reinterpret_cast<Connect>(SDL_LoadFunction(library, "wl_display_connect"));
    const auto disconnect = reinterpret_cast<Disconnect>(SDL_LoadFunction(library, "wl_display_disconnect"));
    const auto marshal = reinterpret_cast<MarshalConstructor>(SDL_LoadFunction(library, "wl_proxy_marshal_constructor"));
    const auto add_listener = reinterpret_cast<AddListener>(SDL_LoadFunction(library, "wl_proxy_add_listener"));
    const auto roundtrip = reinterpret_cast<Roundtrip>(SDL_LoadFunction(library, "wl_display_roundtrip"));
    const auto destroy = reinterpret_cast<ProxyDestroy>(SDL_LoadFunction(library, "wl_proxy_destroy"));
    // This symbol is data, not a function; its address is only passed on and never called.
    const void* registry_interface = SDL_LoadFunction(library, "wl_registry_interface");
    bool without_seat = false;
    // Goes on only with every symbol found; otherwise the answer stays false.
    if (connect && disconnect && marshal && add_listener && roundtrip && destroy && registry_interface) {
        if (void* display = connect(nullptr)) {
            bool seat = false;
            // Static because libwayland keeps the pointer and doesn't copy the listener.
            static RegistryListener listener{on_global, on_global_remove};
            void* registry = marshal(display, get_registry, registry_interface, nullptr);
            if (registry != nullptr) {
                // Must come before the round trip, which delivers the globals to on_global.
                add_listener(registry, reinterpret_cast<void (**)(void)>(&listener), &seat);
                // A failed round trip returns a negative value; the missing seat then proves
                // nothing, so the answer stays false.
                without_seat = roundtrip(display) >= 0 && !seat;
                destroy(registry);
            }
            disconnect(display);
        }
    }
    // Comes last, as the function pointers above lead into the library.
    SDL_UnloadObject(library);
    return without_seat;
}

}  // namespace tessavon::setup::sdl_view
