// GDI painting of the wizard's items.
#include "wizard/gdi/gdi_canvas.h"

#include <algorithm>
#include <cmath>

#include "wizard/gdi/win32_text.h"

namespace tessavon::setup::win32 {
namespace {

constexpr int supersampling = 4;

// A memory DC with a bitmap of its own, freed with it.
class MemoryBitmap {
public:
    MemoryBitmap(HDC like, int width, int height)
        : dc_(CreateCompatibleDC(like)), bitmap_(CreateCompatibleBitmap(like, width, height)) {
        old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    HDC dc() const { return dc_; }
    bool valid() const { return dc_ != nullptr && bitmap_ != nullptr; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_ = nullptr;
};

// Renders `draw` four times larger over a copy of what is already on the DC under `rect` (the shape's
// surroundings: its background), then shrinks it back with halftone stretching. `draw` gets the DC and the
// offset of the rectangle's 4x origin. Only the part of the rectangle inside the DC's clip box is rendered.
template <class Draw>
void supersampled(HDC dc, RECT rect, Draw draw) {
    RECT clip{};
    if (GetClipBox(dc, &clip) == ERROR) return;
    RECT visible{};
    if (!IntersectRect(&visible, &rect, &clip)) return;
    const int width = visible.right - visible.left;
    const int height = visible.bottom - visible.top;
    MemoryBitmap big(dc, width * supersampling, height * supersampling);
    if (!big.valid()) return;
    SetStretchBltMode(big.dc(), COLORONCOLOR);
    StretchBlt(big.dc(), 0, 0, width * supersampling, height * supersampling, dc, visible.left, visible.top, width,
               height, SRCCOPY);
    draw(big.dc(), (rect.left - visible.left) * supersampling, (rect.top - visible.top) * supersampling);
    POINT origin{};
    const int old_mode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, &origin);
    StretchBlt(dc, visible.left, visible.top, width, height, big.dc(), 0, 0, width * supersampling,
               height * supersampling, SRCCOPY);
    SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    SetStretchBltMode(dc, old_mode);
}

struct Selected {
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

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

void rounded_box(HDC dc, const RECT& rect, Colour fill, Colour border, int border_width, int radius, bool ellipse,
                 bool filled) {
    supersampled(dc, rect, [&](HDC big, int x, int y) {
        const int width = (rect.right - rect.left) * supersampling;
        const int height = (rect.bottom - rect.top) * supersampling;
        Owned pen(border_width > 0 ? CreatePen(PS_INSIDEFRAME, border_width * supersampling, colour_ref(border))
                                   : nullptr);
        Owned brush(filled ? CreateSolidBrush(colour_ref(fill)) : nullptr);
        Selected with_pen(big, pen.get() != nullptr ? pen.get() : GetStockObject(NULL_PEN));
        Selected with_brush(big, brush.get() != nullptr ? brush.get() : GetStockObject(NULL_BRUSH));
        // Without a pen GDI leaves the last row and column unfilled.
        const int grow = border_width > 0 ? 0 : 1;
        if (ellipse) {
            Ellipse(big, x, y, x + width + grow, y + height + grow);
        } else {
            const int corner = 2 * radius * supersampling;
            RoundRect(big, x, y, x + width + grow, y + height + grow, corner, corner);
        }
    });
}

void draw_text(HDC dc, const std::u16string& text, RECT rect, HFONT font, Colour colour, UINT flags) {
    if (text.empty()) return;
    Selected with_font(dc, font);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, colour_ref(colour));
    DrawTextW(dc, wide(text), static_cast<int>(text.size()), &rect, flags | DT_NOPREFIX);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
}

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
    const int old_extra = SetTextCharacterExtra(dc, extra);
    if ((flags & (DT_CENTER | DT_RIGHT)) != 0) {
        SIZE size{};
        GetTextExtentPoint32W(dc, wide(text), static_cast<int>(text.size()), &size);
        const int room = rect.right - rect.left - size.cx;
        rect.left += (flags & DT_CENTER) != 0 ? room / 2 : room;
        flags &= ~static_cast<UINT>(DT_CENTER | DT_RIGHT);
    }
    draw_text(dc, text, rect, font, colour, flags);
    SetTextCharacterExtra(dc, old_extra);
}

void draw_glyph(HDC dc, GlyphKind kind, double x, double y, double size, Colour colour, double stroke) {
    const double pen_width = std::max(1.0, size / 24.0 * stroke);
    const int margin = static_cast<int>(std::ceil(pen_width));
    const RECT area{static_cast<int>(std::floor(x)) - margin, static_cast<int>(std::floor(y)) - margin,
                    static_cast<int>(std::ceil(x + size)) + margin, static_cast<int>(std::ceil(y + size)) + margin};
    const GlyphShape shape = glyph_shape(kind);
    supersampled(dc, area, [&](HDC big, int ox, int oy) {
        const double unit = size / 24.0 * supersampling;
        const double left = ox + (x - area.left) * supersampling;
        const double top = oy + (y - area.top) * supersampling;
        auto point = [&](double gx, double gy) {
            return POINT{static_cast<LONG>(std::lround(left + gx * unit)),
                         static_cast<LONG>(std::lround(top + gy * unit))};
        };
        LOGBRUSH pen_brush{BS_SOLID, colour_ref(colour), 0};
        Owned pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                               static_cast<DWORD>(std::lround(pen_width * supersampling)), &pen_brush, 0, nullptr));
        Owned brush(CreateSolidBrush(colour_ref(colour)));
        Selected with_pen(big, pen.get());
        {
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
        Selected no_pen(big, GetStockObject(NULL_PEN));
        Selected solid(big, brush.get());
        for (const GlyphCircle& circle : shape.circles) {
            if (!circle.filled) continue;
            const POINT a = point(circle.cx - circle.radius, circle.cy - circle.radius);
            const POINT b = point(circle.cx + circle.radius, circle.cy + circle.radius);
            Ellipse(big, a.x, a.y, b.x + 1, b.y + 1);
        }
    });
}

UINT text_flags(const TextRun& run) {
    UINT flags = run.wrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (run.align == Align::centre) flags |= DT_CENTER;
    if (run.align == Align::right) flags |= DT_RIGHT;
    return flags;
}

void GdiCanvas::paint(const std::vector<PaintItem>& items) {
    for (const PaintItem& item : items) {
        if (stopped_) return;
        paint(item);
    }
}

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
        const int border = box->border_width > 0 ? std::max(1, s(box->border_width)) : 0;
        rounded_box(dc_, s(box->rect), box->fill, box->border, border, s(box->radius), box->ellipse, box->fill.a != 0);
    } else if (const auto* run = std::get_if<TextRun>(&item)) {
        const UINT flags = text_flags(*run);
        if (run->letter_spacing != 0) {
            spaced_text(dc_, run->text, s(run->rect), fonts_(run->font), run->colour, s(run->letter_spacing), flags);
        } else {
            draw_text(dc_, run->text, s(run->rect), fonts_(run->font), run->colour, flags);
        }
    } else if (const auto* glyph = std::get_if<Glyph>(&item)) {
        const double unit = s.dpi / 96.0;
        draw_glyph(dc_, glyph->kind, glyph->x * unit, glyph->y * unit, glyph->size * unit, glyph->colour,
                   glyph->stroke);
    } else if (const auto* clip = std::get_if<PushClip>(&item)) {
        SaveDC(dc_);
        const RECT r = s(clip->rect);
        IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
    } else if (std::holds_alternative<PopClip>(item)) {
        RestoreDC(dc_, -1);
    } else if (std::holds_alternative<EditField>(item)) {
        // A native edit control sits there.
    } else {
        paint(flatten({item}));
    }
}

}  // namespace tessavon::setup::win32
