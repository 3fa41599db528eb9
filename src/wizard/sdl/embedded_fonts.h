// The fonts built into the executable: Open Sans regular and semibold, so the window always has text.
#pragma once

#include <cstddef>

namespace tessavon::setup::sdl_view {

struct EmbeddedFont {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

inline constexpr const char* embedded_family = "Open Sans";

// The face nearest `weight`: 600 and above semibold, else regular.
EmbeddedFont embedded_font(int weight);

}  // namespace tessavon::setup::sdl_view
