// The wizard's six fonts, loaded once into Dear ImGui's atlas at the window's scale.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wizard/paint.h"

struct ImFont;
struct ImFontAtlas;

namespace tessavon::setup::sdl_view {

class FontSet {
public:
    // Adds every role's font to the cleared `atlas` and builds it; `dpi` is 96 times the scale. Each role uses
    // the families the layout names when installed, else the built-in Open Sans; `characters` the texts use
    // that it lacks come from installed fonts that have them. The atlas refers to data this set owns: clear
    // the atlas before the set goes.
    FontSet(ImFontAtlas& atlas, int dpi, const std::set<char32_t>& characters = {});
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    ImFont* font(FontRole role) const { return fonts_[static_cast<std::size_t>(role)]; }
    // The characters this atlas was built for (beyond its standard ranges).
    const std::set<char32_t>& characters() const { return characters_; }

private:
    struct Data;
    std::unique_ptr<Data> data_;
    std::array<ImFont*, 6> fonts_{};
    std::set<char32_t> characters_;
};

// Adds to `characters` every character beyond ASCII of the texts in `items` (captions, titles,
// descriptions, text runs and edit fields); true when one was new.
bool collect_characters(const std::vector<PaintItem>& items, std::set<char32_t>& characters);

}  // namespace tessavon::setup::sdl_view
