// GDI drawing of the wizard's paint items: the palette's colours, 2-pixel gradient bands, shapes rendered four
// times larger and shrunk by averaging, and DrawTextW text.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "wizard/paint.h"

namespace tessavon::setup::win32 {

inline COLORREF colour_ref(Colour colour) {
    return RGB(colour.r, colour.g, colour.b);
}

// Layout units (96 DPI) to device pixels; rectangles scale their corners, so neighbours still meet.
struct Scale {
    int dpi = 96;
    int operator()(int value) const { return MulDiv(value, dpi, 96); }
    RECT operator()(const Rect& rect) const {
        return RECT{(*this)(rect.x), (*this)(rect.y), (*this)(rect.right()), (*this)(rect.bottom())};
    }
};

// The primitives, in device pixels on any DC.
void fill_rect(HDC dc, const RECT& rect, Colour colour);
void fill_gradient(HDC dc, const RECT& rect, Colour from, Colour to, bool horizontal);
void rounded_box(HDC dc, const RECT& rect, Colour fill, Colour border, int border_width, int radius, bool ellipse,
                 Colour background, bool filled = true);
// The track in `track` and the accent fill in `fill` (empty: none), both rounded by `radius`, in one shape.
void progress_bar(HDC dc, const RECT& track, const RECT& fill, int radius, Colour background);
// The width of a button's focus ring: three quarters of 2 scaled pixels, at least 1.
int focus_ring_width(int dpi);
void draw_text(HDC dc, const std::u16string& text, RECT rect, HFONT font, Colour colour, UINT flags);
int text_height(HDC dc, const std::u16string& text, HFONT font, int width);
void spaced_text(HDC dc, const std::u16string& text, RECT rect, HFONT font, Colour colour, int extra, UINT flags);
void draw_glyph(HDC dc, GlyphKind kind, double x, double y, double size, Colour colour, double stroke);

// Paints items (composites included) onto a DC whose logical origin is the window's client origin.
class GdiCanvas {
public:
    using FontFor = std::function<HFONT(FontRole)>;

    GdiCanvas(HDC dc, int dpi, FontFor fonts) : dc_(dc), scale_{dpi}, fonts_(std::move(fonts)) {}

    // Stops at a translucent cover: the native message box is shown instead of the drawn one.
    void paint(const std::vector<PaintItem>& items);
    void paint(const PaintItem& item);

private:
    void paint_button(const Button& button);

    HDC dc_;
    Scale scale_;
    FontFor fonts_;
    bool stopped_ = false;
};

// The DrawTextW flags of a text run.
UINT text_flags(const TextRun& run);

}  // namespace tessavon::setup::win32
