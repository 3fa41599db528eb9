// Paints a scene's primitives into a Dear ImGui draw list at the window's scale.
#pragma once

#include <vector>

#include "wizard/paint.h"
#include "wizard/sdl/font_set.h"

struct ImDrawList;
struct ImFont;

namespace tessavon::setup::sdl_view {

// Where the painter hands over the edit fields: the view's text inputs, drawn in list order with the rest.
class EditFieldHost {
public:
    virtual ~EditFieldHost() = default;
    virtual void edit_field(const EditField& field) = 0;
};

class ScenePainter {
public:
    ScenePainter(const FontSet& fonts, int dpi) : fonts_(fonts), dpi_(dpi) {}

    // `items` are primitives (flatten() the scene first); composites are skipped.
    void paint(const std::vector<PaintItem>& items, ImDrawList& list, EditFieldHost& edits) const;

    int dpi() const { return dpi_; }
    int scaled(int value) const { return scale_layout(value, dpi_); }
    double scaled(double value) const { return value * dpi_ / 96.0; }

    // Height of `text` wrapped at a layout width, in layout pixels (0 for an empty text).
    int text_height(const std::u16string& text, FontRole font, int width) const;

private:
    void paint_item(const FillRect& item, ImDrawList& list) const;
    void paint_item(const Gradient& item, ImDrawList& list) const;
    void paint_item(const Stars& item, ImDrawList& list) const;
    void paint_item(const RoundedBox& item, ImDrawList& list) const;
    void paint_item(const TextRun& item, ImDrawList& list) const;
    void paint_item(const Glyph& item, ImDrawList& list) const;

    const FontSet& fonts_;
    int dpi_;
};

// The lines `text` breaks into at `width` device pixels in `font`: at line feeds and between words.
std::vector<std::string> wrap_lines(ImFont& font, const std::string& text, float width);

// `text` cut to fit `width` device pixels with an end ellipsis, or unchanged when it fits.
std::string ellipsize(ImFont& font, const std::string& text, float width);

}  // namespace tessavon::setup::sdl_view
