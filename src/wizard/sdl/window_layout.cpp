// The window's scale: from the display on a desktop, from the window's own size when it fills the screen.
#include "wizard/sdl/window_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "wizard/paint.h"

namespace tessavon::setup::sdl_view {

WindowLayout fit_layout(int width, int height) {
    int dpi = std::max(48, std::min(width * 96 / window_width, height * 96 / window_height));
    // scale_layout rounds, so the quotient may still be a pixel too large.
    while (dpi > 48 && (scale_layout(window_width, dpi) > width || scale_layout(window_height, dpi) > height)) --dpi;
    return WindowLayout{dpi, std::max(0, (width - scale_layout(window_width, dpi)) / 2),
                        std::max(0, (height - scale_layout(window_height, dpi)) / 2)};
}

int window_dpi(float display_dpi, int usable_width, int usable_height) {
    double scale = display_dpi > 0 ? std::round(display_dpi / 96.0 * 4.0) / 4.0 : 1.0;
    scale = std::max(scale, 1.0);
    // Room for the title bar and the panel around the window.
    while (scale > 1.0 && usable_width > 0 && usable_height > 0 &&
           (window_width * scale > usable_width || window_height * scale + 48 > usable_height))
        scale -= 0.25;
    return static_cast<int>(std::lround(96.0 * scale));
}

float xft_dpi(const std::string& resources) {
    std::istringstream lines(resources);
    float dpi = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        key.erase(std::remove_if(key.begin(), key.end(), [](unsigned char c) { return std::isspace(c); }), key.end());
        if (key != "Xft.dpi") continue;
        const std::string value = line.substr(colon + 1);
        char* end = nullptr;
        const float parsed = std::strtof(value.c_str(), &end);
        // The last setting of a resource wins, as in the X resource database.
        if (end != value.c_str() && std::isfinite(parsed)) dpi = parsed > 0 ? parsed : 0;
    }
    return dpi;
}

bool game_mode_session(const char* current_desktop, const char* steam_deck) {
    if (steam_deck != nullptr && std::string(steam_deck) == "1") return true;
    if (current_desktop == nullptr) return false;
    // A colon-separated list of names.
    std::istringstream names(current_desktop);
    for (std::string name; std::getline(names, name, ':');) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "gamescope") return true;
    }
    return false;
}

}  // namespace tessavon::setup::sdl_view
