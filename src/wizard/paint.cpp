// The looks of the wizard's widgets and the primitives that draw its composite items.
#include "wizard/paint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tessavon::setup {
namespace {

// Resolves control states into colours and breaks composite items down into primitives.
// button_look() and card_look() turn enabled, hovered, pressed and focused into a look; flatten()
// reads that look from the item without computing it again, so it must be filled in beforehand.
// The add_ helpers append to one list from back to front, because later items paint over earlier
// ones. Nothing here keeps state between calls.
constexpr Colour no_fill{0, 0, 0, 0};

Rect inset(Rect rect, int by) { return Rect{rect.x + by, rect.y + by, rect.width - 2 * by, rect.height - 2 * by}; }

void add_check_indicator(std::vector<PaintItem>& out, const CheckIndicator& indicator) {
    if (indicator.checked) {
        Colour fill = indicator.enabled ? palette::accent : palette::border;
        out.push_back(RoundedBox{indicator.rect, fill, fill, 0, 4, false, indicator.background});
        out.push_back(Glyph{GlyphKind::check, double(indicator.rect.x), double(indicator.rect.y),
                            double(indicator.rect.width), indicator.enabled ? palette::on_accent : palette::dim,
                            3.0});
    } else {
        out.push_back(RoundedBox{indicator.rect, palette::edit,
                                 indicator.hovered ? palette::border_hovered : palette::border, 1, 4, false,
                                 indicator.background});
    }
}

void add_status_icon(std::vector<PaintItem>& out, const StatusIcon& icon) {
    // The width alone sets the border and glyph size: at 48 the border is 3, the glyph 26.88, and
    // its left edge lies 10.56 inside.
    const int diameter = icon.rect.width;
    out.push_back(RoundedBox{icon.rect, icon.fill, icon.accent, std::max(1, diameter / 16), 0, true, icon.background});
    const double size = 0.56 * diameter;
    out.push_back(Glyph{icon.kind, icon.rect.x + (diameter - size) / 2, icon.rect.y + (icon.rect.height - size) / 2,
                        size, icon.accent, 2.8});
}

void add_button(std::vector<PaintItem>& out, const Button& button) {
    // The rounded face leaves the rectangle's corners uncovered, so the plain background goes down
    // first.
    out.push_back(FillRect{button.rect, button.background});
    out.push_back(RoundedBox{button.rect, button.look.face, button.look.border, 1, 6, false, button.background});
    if (button.look.focus_ring) {
        // With alpha 0 only the ring is painted, and the face below stays visible.
        out.push_back(RoundedBox{inset(button.rect, 3), no_fill, button.look.focus_ring_colour, 1, 3, false,
                                 button.look.face});
    }
    Rect text = button.rect;
    text.y += button.look.text_offset_y;
    out.push_back(TextRun{button.caption, text, button.font, button.look.text, Align::centre, false, 0});
}

void add_card(std::vector<PaintItem>& out, const Card& card) {
    const Rect& r = card.rect;
    out.push_back(FillRect{r, card.background});
    out.push_back(RoundedBox{r, card.look.face, card.look.border, card.look.border_width, 6, false, card.background});
    // The indicator lies on the card, so its surroundings are the card's face, which changes with
    // hover, and not the page background.
    add_check_indicator(out, CheckIndicator{Rect{r.x + 12, r.y + 14, 20, 20}, card.checked, card.state.enabled,
                                            card.state.hovered, card.look.face});
    out.push_back(TextRun{card.title, Rect{r.x + 44, r.y + 12, r.width - 56, 22}, FontRole::body_emphasis,
                          card.look.title, Align::left, false, 0});
    out.push_back(TextRun{card.description, Rect{r.x + 44, r.y + 36, r.width - 56, r.height - 40}, FontRole::small,
                          card.look.description, Align::left, true, 0});
}

void add_progress_bar(std::vector<PaintItem>& out, const ProgressBar& bar) {
    const int radius = bar.rect.height / 2;
    out.push_back(RoundedBox{bar.rect, palette::track, palette::track, 0, radius, false, bar.background});
    // At value 0 the fill is empty and only the track is drawn.
    if (bar.fill.width > 0) {
        out.push_back(RoundedBox{bar.fill, palette::accent, palette::accent, 0, radius, false, palette::track});
    }
}

}  // namespace

// The 64-bit product cannot overflow, but the scaled result must fit an int. Rounding works on the
// magnitude, and the sign returns afterwards, so both directions round alike: 3 at 144 DPI is 432,
// plus 48 is 480, divided by 96 gives 5, and -3 gives -5.
int scale_layout(int value, int dpi) {
    const std::int64_t product = std::int64_t(value) * dpi;
    const std::int64_t magnitude = (std::llabs(product) + 48) / 96;
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

FontSpec font_spec(FontRole role) {
    switch (role) {
        case FontRole::body:
            return {{u"Segoe UI"}, 13, 400};
        case FontRole::body_emphasis:
            return {{u"Segoe UI"}, 13, 600};
        case FontRole::small:
            return {{u"Segoe UI"}, 12, 400};
        case FontRole::large:
            return {{u"Segoe UI"}, 14, 400};
        case FontRole::heading:
            return {{u"Segoe UI"}, 27, 600};
        case FontRole::display:
            return {{u"Bahnschrift", u"Segoe UI"}, 30, 600};
    }
    return {{u"Segoe UI"}, 13, 400};
}

// The test for fewer than 2 pixels keeps the divisor from being zero. Weights run from 0 at the
// first pixel towards 255 at the last; with 104 pixels, the 2-pixel band starting at 102 gets 102
// * 255 / 103 = 252.
Colour gradient_colour(Colour from, Colour to, int band_start, int pixels) {
    return blend(from, to, pixels < 2 ? 0 : band_start * 255 / (pixels - 1));
}

ButtonLook button_look(bool primary, ControlState state, Colour background) {
    ButtonLook look;
    // Masking with enabled here lets a disabled button ignore stale hover or press flags.
    const bool hovered = state.hovered && state.enabled;
    const bool pressed = state.pressed && state.enabled;
    if (!state.enabled) {
        look.face = blend(background, palette::face, 120);
        look.border = palette::separator;
        look.text = palette::dim;
    } else if (primary) {
        look.face = pressed ? palette::accent_pressed : hovered ? palette::accent_hovered : palette::accent;
        look.border = look.face;
        look.text = palette::on_accent;
    } else {
        look.face = pressed ? palette::edit : hovered ? palette::face_hovered : palette::face;
        look.border = hovered || pressed ? palette::border_hovered : palette::border;
        look.text = palette::text;
    }
    look.focus_ring = state.focused && state.enabled;
    // The ring lies on the face, and a primary face is itself accent coloured, so an accent ring
    // would not show there.
    look.focus_ring_colour = primary ? palette::on_accent : palette::accent;
    look.text_offset_y = pressed ? 1 : 0;
    return look;
}

CardLook card_look(bool checked, ControlState state, Colour background) {
    CardLook look;
    const bool hovered = state.hovered && state.enabled;
    const bool focused = state.focused && state.enabled;
    look.face = hovered ? palette::face_hovered : background;
    // Focus outranks the checked border, which outranks hover: a checked card under the pointer
    // changes its face but keeps its border. A disabled card gets the plain border even when
    // checked.
    if (focused) {
        look.border = palette::accent;
    } else if (checked && state.enabled) {
        look.border = blend(palette::border, palette::accent, 150);
    } else {
        look.border = hovered ? palette::border_hovered : palette::border;
    }
    look.border_width = focused ? 2 : 1;
    look.title = state.enabled ? palette::text : palette::dim;
    look.description = state.enabled ? palette::muted : palette::dim;
    return look;
}

// A generator with a fixed seed makes the stars repeat exactly for the same size, so repaints do
// not shift them. Each star takes three draws in the order column, row, brightness; reordering or
// adding a draw changes all that follow. Width and height must be positive, since both are
// divisors.
std::vector<Star> header_stars(int width, int height) {
    std::uint32_t x = 311795;
    auto step = [&x] {
        x = 1664525u * x + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return x >> 8;
    };
    std::vector<Star> stars;
    stars.reserve(70);
    for (int i = 0; i < 70; ++i) {
        const int column = static_cast<int>(step() % std::uint32_t(width));
        const int row = static_cast<int>(step() % std::uint32_t(height));
        // The blend weight lies between 30 and 139.
        const int t = static_cast<int>(step() % 110 + 30);
        stars.push_back(Star{column, row, blend(palette::star_dark, palette::star_light, t)});
    }
    return stars;
}

GlyphShape glyph_shape(GlyphKind kind) {
    switch (kind) {
        case GlyphKind::information:
            return {{{{{12, 11}, {12, 16.5}}, false}}, {{12, 12, 9.5, false}, {12, 7.6, 1.1, true}}};
        case GlyphKind::warning:
            return {{{{{12, 3}, {2.5, 20}, {21.5, 20}}, true}, {{{12, 9.5}, {12, 14}}, false}},
                    {{12, 17, 1.1, true}}};
        case GlyphKind::check:
            // On a 20-pixel indicator the grid shrinks by 20 / 24, so the tick's lowest point (10,
            // 17.5) lands at about (8.3, 14.6).
            return {{{{{5, 12.5}, {10, 17.5}, {19, 7}}, false}}, {}};
        case GlyphKind::cross:
            return {{{{{6.5, 6.5}, {17.5, 17.5}}, false}, {{{17.5, 6.5}, {6.5, 17.5}}, false}}, {}};
    }
    return {};
}

// One pass in list order. The output is not flattened again, so a helper must append primitives
// only; that is why add_card() calls add_check_indicator() directly and does not push a
// CheckIndicator.
std::vector<PaintItem> flatten(const std::vector<PaintItem>& items) {
    std::vector<PaintItem> out;
    out.reserve(items.size() * 2);
    for (const PaintItem& item : items) {
        if (const auto* button = std::get_if<Button>(&item)) {
            add_button(out, *button);
        } else if (const auto* card = std::get_if<Card>(&item)) {
            add_card(out, *card);
        } else if (const auto* indicator = std::get_if<CheckIndicator>(&item)) {
            add_check_indicator(out, *indicator);
        } else if (const auto* icon = std::get_if<StatusIcon>(&item)) {
            add_status_icon(out, *icon);
        } else if (const auto* bar = std::get_if<ProgressBar>(&item)) {
            add_progress_bar(out, *bar);
        } else {
            // Clips and edit fields keep their place among the expanded items, so a PushClip still
            // encloses the same content.
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace tessavon::setup
