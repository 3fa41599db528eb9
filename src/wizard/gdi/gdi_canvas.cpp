// GDI painting of the wizard's items.
#include "wizard/gdi/gdi_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "wizard/gdi/win32_text.h"

namespace tessavon::setup::win32 {
namespace {

// Samples along each axis, so 16 stand behind each shown pixel: a 100 x 40 shape is drawn into two
// bitmaps of 400 x 160.
constexpr int supersampling = 4;

// A memory DC over a 32-bit top-down DIB section, whose pixels (0x00RRGGBB) can be read and written.
class PixelBitmap {
public:
    // The negative height makes row 0 the top one. With 32 bits per pixel the rows have no
    // padding, which lets at() index by y * width + x alone.
    PixelBitmap(HDC like, int width, int height) : dc_(CreateCompatibleDC(like)), width_(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<std::uint32_t*>(bits);
        // old_ is set only when both the DC and the bitmap exist, so valid() and the destructor
        // can use it as the sign that the selection took place.
        if (dc_ != nullptr && bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
    // one goes back first.
    ~PixelBitmap() {
        if (old_ != nullptr) SelectObject(dc_, old_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    PixelBitmap(const PixelBitmap&) = delete;
    PixelBitmap& operator=(const PixelBitmap&) = delete;
    HDC dc() const { return dc_; }
    bool valid() const { return old_ != nullptr && bits_ != nullptr; }
    // GDI's drawing must be flushed (GdiFlush) before the pixels are read.
    std::uint32_t& at(int x, int y) { return bits_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    HDC dc_;
    int width_;
    HBITMAP bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// A DIB pixel has blue in its low byte, while a COLORREF has red there, so colour_ref cannot serve
// here: pure red is 0x00FF0000 as a pixel and 0x000000FF as a COLORREF.
std::uint32_t pixel_of(Colour colour) {
    return std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
}

// Each 4 x 4 block of `colours` averaged into its pixel of `shown`, where the block's `mask` shows the shape.
void shrink(PixelBitmap& colours, PixelBitmap& mask, PixelBitmap& shown, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int covered = 0;
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < supersampling; ++dy) {
                for (int dx = 0; dx < supersampling; ++dx) {
                    const int bx = x * supersampling + dx;
                    const int by = y * supersampling + dy;
                    // The mask holds only white on black, so one channel tells whether the shape
                    // touched this sample.
                    covered += (mask.at(bx, by) & 0xFF) != 0 ? 1 : 0;
                    const std::uint32_t p = colours.at(bx, by);
                    r += static_cast<int>(p >> 16 & 0xFF);
                    g += static_cast<int>(p >> 8 & 0xFF);
                    b += static_cast<int>(p & 0xFF);
                }
            }
            // With no sample touched, the pixel keeps the copy of the DC made in supersampled, not
            // the average of a background colour that may differ from what is there.
            if (covered == 0) continue;
            constexpr int samples = supersampling * supersampling;
            // All 16 samples count, the untouched ones with their starting colour, and this gives
            // the soft edge. Half the divisor is added to round to nearest: 4 samples of 255 and
            // 12 of 0 sum to 1020, and (1020 + 8) / 16 is 64, where plain division would give 63.
            shown.at(x, y) = static_cast<std::uint32_t>((r + samples / 2) / samples) << 16 |
                             static_cast<std::uint32_t>((g + samples / 2) / samples) << 8 |
                             static_cast<std::uint32_t>((b + samples / 2) / samples);
        }
    }
}

// Renders `draw` four times larger, starting from the shape's background colour (or, for a shape without one,
// from what the DC already shows), then shrinks it by averaging each 4 x 4 block, as halftone stretching does
// on Windows (Wine's samples instead). Pixels the shape does not touch at all keep what the DC shows, so a
// shape whose rectangle reaches over other drawing leaves it alone. `draw` gets the DC, the offset of the
// rectangle's 4x origin and whether it draws the shape's mask (everything in white on black) or its colours.
// Only the part of the rectangle inside the DC's clip box is rendered.
template <class Draw>
void supersampled(HDC dc, RECT rect, std::optional<Colour> background, Draw draw) {
    RECT clip{};
    if (GetClipBox(dc, &clip) == ERROR) return;
    RECT visible{};
    // Nothing of the shape is visible, so the bitmaps are not even made.
    if (!IntersectRect(&visible, &rect, &clip)) return;
    const int width = visible.right - visible.left;
    const int height = visible.bottom - visible.top;
    PixelBitmap shown(dc, width, height);
    PixelBitmap colours(dc, width * supersampling, height * supersampling);
    PixelBitmap mask(dc, width * supersampling, height * supersampling);
    if (!shown.valid() || !colours.valid() || !mask.valid()) return;
    // This copy serves twice: as the pixels that stay where the shape is absent, and as the
    // starting colours when there is no background.
    BitBlt(shown.dc(), 0, 0, width, height, dc, visible.left, visible.top, SRCCOPY);
    // GDI may still hold the copy in its batch, and the loop below reads the bits directly.
    GdiFlush();
    for (int y = 0; y < height * supersampling; ++y) {
        for (int x = 0; x < width * supersampling; ++x) {
            // The integer division spreads one shown pixel over its 4 x 4 block.
            colours.at(x, y) = background ? pixel_of(*background) : shown.at(x / supersampling, y / supersampling);
            mask.at(x, y) = 0;
        }
    }
    // Zero or negative: for a rectangle starting at 10 with only 15 onwards visible, the origin is
    // -20 samples. The shape keeps its full geometry and the bitmap's edge cuts it, so a partial
    // repaint matches a full one.
    const int ox = (rect.left - visible.left) * supersampling;
    const int oy = (rect.top - visible.top) * supersampling;
    // Both calls must cover the same samples. A sample drawn only in colour could be dropped by
    // shrink, and one drawn only in the mask would count as covered with its starting colour.
    draw(colours.dc(), ox, oy, false);
    draw(mask.dc(), ox, oy, true);
    // shrink reads both bitmaps' bits directly, so the drawing has to be finished.
    GdiFlush();
    shrink(colours, mask, shown, width, height);
    BitBlt(dc, visible.left, visible.top, width, height, shown.dc(), 0, 0, SRCCOPY);
}

// Selects an object for the length of a scope. Several of these on one DC undo themselves in
// reverse order, which brings back the state before the first.
struct Selected {
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

// Deletes a GDI object at the end of its scope; null is allowed. Declare it before the Selected
// that uses it: destruction runs backwards, so the object is out of the DC by the time it is
// deleted.
class Owned {
public:
    explicit Owned(HGDIOBJ object) : object_(object) {}
    ~Owned() {
        if (object_ != nullptr) DeleteObject(object_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    HGDIOBJ get() const { return object_; }

private:
    HGDIOBJ object_;
};

}  // namespace

void fill_rect(HDC dc, const RECT& rect, Colour colour) {
    Owned brush(CreateSolidBrush(colour_ref(colour)));
    ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

// A band takes the colour of its first pixel, and the last one is cut to the length: 5 pixels give
// bands 0-2, 2-4 and 4-5. An empty or inverted rectangle draws nothing.
void fill_gradient(HDC dc, const RECT& rect, Colour from, Colour to, bool horizontal) {
    const int pixels = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    for (int i = 0; i < pixels; i += 2) {
        const Colour colour = gradient_colour(from, to, i, pixels);
        const int end = std::min(i + 2, pixels);
        const RECT band = horizontal ? RECT{rect.left + i, rect.top, rect.left + end, rect.bottom}
                                     : RECT{rect.left, rect.top + i, rect.right, rect.top + end};
        fill_rect(dc, band, colour);
    }
}

namespace {

// One rounded rectangle or ellipse at 4x scale, with its 4x origin at (x, y); in white when drawing the mask.
void draw_shape(HDC big, int x, int y, const RECT& rect, Colour fill, Colour border, int border_width, int radius,
                bool ellipse, bool filled, bool mask) {
    const Colour white{255, 255, 255, 255};
    const int width = (rect.right - rect.left) * supersampling;
    const int height = (rect.bottom - rect.top) * supersampling;
    // Without a border, a pen of one small pixel in the fill's colour: a shape drawn without a pen leaves its last
    // row and column to the pen on Windows and not quite so under Wine, so the two would differ.
    const int pen_width = border_width > 0 ? border_width * supersampling : 1;
    const Colour pen_colour = border_width > 0 ? border : fill;
    // PS_INSIDEFRAME keeps a wide border within the rectangle instead of centring it on the edge,
    // so a border does not enlarge the shape. With neither border nor fill there is no pen and the
    // stock null pen stands in.
    Owned pen(border_width > 0 || filled ? CreatePen(PS_INSIDEFRAME, pen_width, colour_ref(mask ? white : pen_colour))
                                         : nullptr);
    Owned brush(filled ? CreateSolidBrush(colour_ref(mask ? white : fill)) : nullptr);
    Selected with_pen(big, pen.get() != nullptr ? pen.get() : GetStockObject(NULL_PEN));
    Selected with_brush(big, brush.get() != nullptr ? brush.get() : GetStockObject(NULL_BRUSH));
    if (ellipse) {
        Ellipse(big, x, y, x + width, y + height);
    } else {
        // RoundRect takes the width and height of the corner's ellipse, which is twice the radius:
        // radius 3 gives 24 samples.
        const int corner = 2 * radius * supersampling;
        RoundRect(big, x, y, x + width, y + height, corner, corner);
    }
}

}  // namespace

// `background` is what the edge pixels blend with, so it should match what surrounds the box. With
// `filled` false only the border marks the mask, and the pixels wholly inside it keep what the DC
// shows.
void rounded_box(HDC dc, const RECT& rect, Colour fill, Colour border, int border_width, int radius, bool ellipse,
                 Colour background, bool filled) {
    supersampled(dc, rect, background, [&](HDC big, int x, int y, bool mask) {
        draw_shape(big, x, y, rect, fill, border, border_width, radius, ellipse, filled, mask);
    });
}

// Track and fill share one pass, so a pixel on the fill's edge averages accent, track and
// background samples together. Two passes would blend the rounded ends with `background` twice.
void progress_bar(HDC dc, const RECT& track, const RECT& fill, int radius, Colour background) {
    supersampled(dc, track, background, [&](HDC big, int x, int y, bool mask) {
        draw_shape(big, x, y, track, palette::track, palette::track, 0, radius, false, true, mask);
        if (fill.right <= fill.left) return;
        // The fill's position is taken relative to the track, since (x, y) is the track's origin
        // at 4x scale.
        const int fx = x + (fill.left - track.left) * supersampling;
        const int fy = y + (fill.top - track.top) * supersampling;
        draw_shape(big, fx, fy, fill, palette::accent, palette::accent, 0, radius, false, true, mask);
    });
}

// DT_NOPREFIX keeps an ampersand in the text as a character instead of an underline mark. Mode,
// colour and font are put back, so calls do not affect one another.
void draw_text(HDC dc, const std::u16string& text, RECT rect, HFONT font, Colour colour, UINT flags) {
    if (text.empty()) return;
    Selected with_font(dc, font);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, colour_ref(colour));
    DrawTextW(dc, wide(text), static_cast<int>(text.size()), &rect, flags | DT_NOPREFIX);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
}

// DT_CALCRECT draws nothing and extends the rectangle's bottom to fit the lines broken at `width`.
// The result holds only for the same font and width, both in device pixels.
int text_height(HDC dc, const std::u16string& text, HFONT font, int width) {
    if (text.empty()) return 0;
    Selected with_font(dc, font);
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, wide(text), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return rect.bottom - rect.top;
}

void spaced_text(HDC dc, const std::u16string& text, RECT rect, HFONT font, Colour colour, int extra, UINT flags) {
    if (text.empty()) return;
    Selected with_font(dc, font);
    // Set before the measuring below, because GetTextExtentPoint32W includes the extra spacing in
    // its result.
    const int old_extra = SetTextCharacterExtra(dc, extra);
    if ((flags & (DT_CENTER | DT_RIGHT)) != 0) {
        SIZE size{};
        GetTextExtentPoint32W(dc, wide(text), static_cast<int>(text.size()), &size);
        const int room = rect.right - rect.left - size.cx;
        // The alignment is turned into a shifted left edge: text 120 wide in a rectangle of 200
        // moves by 40 when centred and by 80 when right-aligned. The flags are then cleared, or
        // DrawTextW would align it a second time.
        rect.left += (flags & DT_CENTER) != 0 ? room / 2 : room;
        flags &= ~static_cast<UINT>(DT_CENTER | DT_RIGHT);
    }
    draw_text(dc, text, rect, font, colour, flags);
    SetTextCharacterExtra(dc, old_extra);
}

// Glyph shapes are laid out on a grid of 24 units, and position and size arrive in device pixels.
// A stroke of 2 at size 16 is 16 / 24 * 2, about 1.33 pixels; thinner results are raised to 1 so
// that small glyphs stay legible.
void draw_glyph(HDC dc, GlyphKind kind, double x, double y, double size, Colour colour, double stroke) {
    const double pen_width = std::max(1.0, size / 24.0 * stroke);
    // Strokes reach half their width beyond the outline, so the rendered area grows by a whole pen
    // width on each side to keep them from being cut off.
    const int margin = static_cast<int>(std::ceil(pen_width));
    const RECT area{static_cast<int>(std::floor(x)) - margin, static_cast<int>(std::floor(y)) - margin,
                    static_cast<int>(std::ceil(x + size)) + margin, static_cast<int>(std::ceil(y + size)) + margin};
    const GlyphShape shape = glyph_shape(kind);
    // No background is given, so the glyph blends with whatever has already been painted beneath
    // it, which must therefore come first.
    supersampled(dc, area, std::nullopt, [&](HDC big, int ox, int oy, bool mask) {
        const COLORREF ink = mask ? RGB(255, 255, 255) : colour_ref(colour);
        const double unit = size / 24.0 * supersampling;
        // The area starts on whole pixels, and the fraction is kept here: x = 10.5 with a margin
        // of 2 starts the area at 8 and the glyph 10 samples into it.
        const double left = ox + (x - area.left) * supersampling;
        const double top = oy + (y - area.top) * supersampling;
        auto point = [&](double gx, double gy) {
            return POINT{static_cast<LONG>(std::lround(left + gx * unit)),
                         static_cast<LONG>(std::lround(top + gy * unit))};
        };
        LOGBRUSH pen_brush{BS_SOLID, ink, 0};
        Owned pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                               static_cast<DWORD>(std::lround(pen_width * supersampling)), &pen_brush, 0, nullptr));
        Owned brush(CreateSolidBrush(ink));
        Selected with_pen(big, pen.get());
        {
            // Polygon and Ellipse fill with the selected brush, so a hollow one is needed to leave
            // only outlines. The block's end puts the former brush back before the filled circles.
            Selected hollow(big, GetStockObject(NULL_BRUSH));
            for (const GlyphLine& line : shape.lines) {
                std::vector<POINT> points;
                for (const auto& [gx, gy] : line.points) points.push_back(point(gx, gy));
                if (line.closed) {
                    Polygon(big, points.data(), static_cast<int>(points.size()));
                } else {
                    Polyline(big, points.data(), static_cast<int>(points.size()));
                }
            }
            for (const GlyphCircle& circle : shape.circles) {
                if (circle.filled) continue;
                const POINT a = point(circle.cx - circle.radius, circle.cy - circle.radius);
                const POINT b = point(circle.cx + circle.radius, circle.cy + circle.radius);
                Ellipse(big, a.x, a.y, b.x, b.y);
            }
        }
        // Filled circles go without a pen, whose width would otherwise add to their radius.
        Selected no_pen(big, GetStockObject(NULL_PEN));
        Selected solid(big, brush.get());
        for (const GlyphCircle& circle : shape.circles) {
            if (!circle.filled) continue;
            const POINT a = point(circle.cx - circle.radius, circle.cy - circle.radius);
            const POINT b = point(circle.cx + circle.radius, circle.cy + circle.radius);
            // One sample more on the right and bottom makes up for the row and column that a shape
            // without a pen leaves out.
            Ellipse(big, a.x, a.y, b.x + 1, b.y + 1);
        }
    });
}

// Multiplied before dividing, so the integer arithmetic loses less: 1 at 96 DPI, 2 at 144 (3 * 3 /
// 4) and 3 at 192 (4 * 3 / 4).
int focus_ring_width(int dpi) {
    return std::max(1, Scale{dpi}(2) * 3 / 4);
}

// DT_VCENTER works only together with DT_SINGLELINE, so wrapped text starts at the top of its
// rectangle and single lines are centred in height. Left alignment needs no flag, as DT_LEFT is
// zero.
UINT text_flags(const TextRun& run) {
    UINT flags = run.wrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (run.align == Align::centre) flags |= DT_CENTER;
    if (run.align == Align::right) flags |= DT_RIGHT;
    return flags;
}

// stopped_ is not reset, so later calls on the same canvas paint nothing either; a new paint pass
// needs a new canvas.
void GdiCanvas::paint(const std::vector<PaintItem>& items) {
    for (const PaintItem& item : items) {
        if (stopped_) return;
        paint(item);
    }
}

// Primitive items are drawn directly; anything else is broken up by flatten and comes back through
// the list overload, so a cover found inside a composite stops the outer list too.
void GdiCanvas::paint(const PaintItem& item) {
    if (stopped_) return;
    const Scale& s = scale_;
    if (const auto* fill = std::get_if<FillRect>(&item)) {
        if (fill->colour.a != 255) {
            stopped_ = true;
            return;
        }
        fill_rect(dc_, s(fill->rect), fill->colour);
    } else if (const auto* gradient = std::get_if<Gradient>(&item)) {
        fill_gradient(dc_, s(gradient->rect), gradient->from, gradient->to, gradient->horizontal);
    } else if (const auto* stars = std::get_if<Stars>(&item)) {
        // The stars are placed in device pixels of the band, so a scaled band takes its own.
        const RECT band = s(header_band);
        const std::vector<Star> placed =
            s.dpi == 96 ? stars->stars : header_stars(band.right - band.left, band.bottom - band.top);
        for (const Star& star : placed) SetPixelV(dc_, band.left + star.x, band.top + star.y, colour_ref(star.colour));
    } else if (const auto* box = std::get_if<RoundedBox>(&item)) {
        // A border that was asked for stays at least one pixel wide, while 0 stays 0, which
        // draw_shape reads as no border.
        const int border = box->border_width > 0 ? std::max(1, s(box->border_width)) : 0;
        rounded_box(dc_, s(box->rect), box->fill, box->border, border, s(box->radius), box->ellipse, box->background,
                    box->fill.a != 0);
    } else if (const auto* bar = std::get_if<ProgressBar>(&item)) {
        const RECT track = s(bar->rect);
        // An empty fill becomes a rectangle of no width at the track's left edge, which
        // progress_bar takes as nothing to draw.
        const RECT fill = bar->fill.width > 0 ? s(bar->fill) : RECT{track.left, track.top, track.left, track.bottom};
        progress_bar(dc_, track, fill, (track.bottom - track.top) / 2, bar->background);
    } else if (const auto* button = std::get_if<Button>(&item)) {
        paint_button(*button);
    } else if (const auto* run = std::get_if<TextRun>(&item)) {
        const UINT flags = text_flags(*run);
        if (run->letter_spacing != 0) {
            spaced_text(dc_, run->text, s(run->rect), fonts_(run->font), run->colour, s(run->letter_spacing), flags);
        } else {
            draw_text(dc_, run->text, s(run->rect), fonts_(run->font), run->colour, flags);
        }
    } else if (const auto* glyph = std::get_if<Glyph>(&item)) {
        // Scaled in floating point, not through Scale, whose rounding would shift a glyph against
        // its neighbours: 5 units at 144 DPI stay 7.5 pixels.
        const double unit = s.dpi / 96.0;
        draw_glyph(dc_, glyph->kind, glyph->x * unit, glyph->y * unit, glyph->size * unit, glyph->colour,
                   glyph->stroke);
    } else if (const auto* clip = std::get_if<PushClip>(&item)) {
        // Each push saves the whole DC state, so clips can nest, and a new one can only narrow the
        // current one. supersampled sees the result through GetClipBox.
        SaveDC(dc_);
        const RECT r = s(clip->rect);
        IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
    } else if (std::holds_alternative<PopClip>(item)) {
        // -1 restores the most recently saved state, so pushes and pops must come in pairs.
        RestoreDC(dc_, -1);
    } else if (std::holds_alternative<EditField>(item)) {
        // A native edit control sits there.
    } else {
        // flatten has to yield items handled by the branches above, or this call would not end.
        paint(flatten({item}));
    }
}

// The button's shared look, but its focus ring as wide as focus_ring_width says, drawn before the caption.
void GdiCanvas::paint_button(const Button& button) {
    // The ring is switched off in a copy, so that flatten does not add its own beside the one
    // drawn below.
    Button plain = button;
    plain.look.focus_ring = false;
    const std::vector<PaintItem> items = flatten({plain});
    for (const PaintItem& item : items) {
        // Captions wait for the second loop; painted here, they would lie under the ring.
        if (!std::holds_alternative<TextRun>(item)) paint(item);
    }
    if (button.look.focus_ring) {
        const Scale& s = scale_;
        const Rect& r = button.rect;
        // The inset is taken in layout units before scaling: a 100 x 40 button gets a ring of 94 x
        // 34, 3 units in from each edge. It is drawn unfilled and blended with the face colour, so
        // the face inside it stays as painted.
        rounded_box(dc_, s(Rect{r.x + 3, r.y + 3, r.width - 6, r.height - 6}), button.look.face,
                    button.look.focus_ring_colour, focus_ring_width(s.dpi), s(3), false, button.look.face, false);
    }
    for (const PaintItem& item : items) {
        if (std::holds_alternative<TextRun>(item)) paint(item);
    }
}

}  // namespace tessavon::setup::win32
