// The wizard's six fonts, loaded once into Dear ImGui's atlas at the window's scale.
#pragma once

#include <array>
#include <string>

#include "wizard/paint.h"
#include "wizard/sdl/font_lookup.h"

struct ImFont;
struct ImFontAtlas;

namespace tessavon::setup::sdl_view {

struct LoadedFont {
    FontFile file;
    ImFont* font = nullptr;
};

class FontSet {
public:
    // Adds every role's font to `atlas` (built later by the renderer backend); `dpi` is 96 times the scale.
    FontSet(ImFontAtlas& atlas, int dpi);

    ImFont* font(FontRole role) const { return fonts_[static_cast<std::size_t>(role)].font; }
    const FontFile& file(FontRole role) const { return fonts_[static_cast<std::size_t>(role)].file; }

    // One line per role: its size, weight and the family and file used.
    std::string describe() const;

private:
    std::array<LoadedFont, 6> fonts_;
};

// Dear ImGui sizes a font by its ascender-to-descender height while a character height (what the layout's
// sizes are) is the em square: the pixel size that gives `em` pixels for this face.
float atlas_size_for_em(const FontFile& file, float em);

}  // namespace tessavon::setup::sdl_view
