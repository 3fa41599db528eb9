// The primitives on Dear ImGui's draw list: exact fills, anti-aliased rounded shapes, text and glyph strokes.
#include "wizard/sdl/scene_painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace tessavon::setup::sdl_view {
namespace {

ImU32 colour_of(Colour colour) { return IM_COL32(colour.r, colour.g, colour.b, colour.a); }

// Merges the lambdas given to std::visit into one object with all their call operators. A lambda
// written for an item's exact type wins over the generic one, so the generic one only receives
// types without a lambda of their own.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the compiler work out Ts from the lambdas in the braces, whose types can't be written out.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Only adds points to the list's current path: the caller must fill or stroke it straight after,
// which also empties the path for the next shape.
void ellipse_path(ImDrawList& list, ImVec2 min, ImVec2 max) {
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    const float rx = (max.x - min.x) / 2;
    const float ry = (max.y - min.y) / 2;
    // The segment count grows with the size: a 100 x 100 circle has rx = ry = 50 and gets 60
    // segments. Small ones keep at least 24, large ones stop at 512.
    const int segments = std::clamp(static_cast<int>((rx + ry) * 0.6f), 24, 512);
    // Stops one step short of the full turn, since the fill or the closed stroke joins the last
    // point to the first.
    for (int i = 0; i < segments; ++i) {
        const float angle = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
        list.PathLineTo(ImVec2(centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle)));
    }
}

// A rounded rectangle whose straight edges are exact: anti-aliased quarter discs in the corners (each reaching
// a pixel into the straight part, so its inner fringe lies under it), then the straight part without fringe.
void fill_rounded_rect(ImDrawList& list, ImVec2 min, ImVec2 max, float radius, ImU32 colour) {
    // Half the shorter side is the largest radius that fits: 10 for a 40 x 20 box, which a radius
    // of 10 or more turns into a pill.
    const float half = std::min(max.x - min.x, max.y - min.y) / 2;
    if (radius < 0.5f) {
        list.AddRectFilled(min, max, colour);
        return;
    }
    if (radius >= half) {
        // A circle or a pill has no straight part both ways; one polygon keeps its middle seamless.
        list.AddRectFilled(min, max, colour, half);
        return;
    }
    // Top left, top right, bottom right, bottom left: the step tables and the start angle below
    // rely on this clockwise order.
    const ImVec2 centres[4] = {ImVec2(min.x + radius, min.y + radius), ImVec2(max.x - radius, min.y + radius),
                               ImVec2(max.x - radius, max.y - radius), ImVec2(min.x + radius, max.y - radius)};
    // Radius 8 gives 12 segments to the quarter; radius 2 would give 3 and is raised to 4.
    const int segments = std::clamp(static_cast<int>(radius * 1.5f), 4, 64);
    // Per corner, one pixel along the side where its arc ends and along the side where it starts.
    const ImVec2 end_step[4] = {ImVec2(1, 0), ImVec2(0, 1), ImVec2(-1, 0), ImVec2(0, -1)};
    const ImVec2 start_step[4] = {ImVec2(0, 1), ImVec2(-1, 0), ImVec2(0, -1), ImVec2(1, 0)};
    for (int corner = 0; corner < 4; ++corner) {
        const ImVec2 c = centres[corner];
        // With y pointing down, the top left arc runs from pi (left) to 1.5 pi (up), and each
        // following corner starts a quarter turn later.
        const float from = 3.14159265f * (1.0f + 0.5f * static_cast<float>(corner));
        ImVec2 arc_start;
        ImVec2 arc_end;
        for (int i = 0; i <= segments; ++i) {
            const float angle = from + 0.5f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
            const ImVec2 point(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle));
            if (i == 0) arc_start = point;
            arc_end = point;
            list.PathLineTo(point);
        }
        const ImVec2 a = end_step[corner];
        const ImVec2 b = start_step[corner];
        // Closes the arc with three more points: past its end, the centre moved by both steps, and
        // past its start. The outline stays convex and clockwise, as PathFillConvex needs for its
        // anti-aliasing.
        list.PathLineTo(ImVec2(arc_end.x + a.x, arc_end.y + a.y));
        list.PathLineTo(ImVec2(c.x + a.x + b.x, c.y + a.y + b.y));
        list.PathLineTo(ImVec2(arc_start.x + b.x, arc_start.y + b.y));
        list.PathFillConvex(colour);
    }
    // The middle column takes the full height, and the two side strips fill only the space between
    // the corners, so these three rectangles meet without overlapping.
    list.AddRectFilled(ImVec2(min.x + radius, min.y), ImVec2(max.x - radius, max.y), colour);
    list.AddRectFilled(ImVec2(min.x, min.y + radius), ImVec2(min.x + radius, max.y - radius), colour);
    list.AddRectFilled(ImVec2(max.x - radius, min.y + radius), ImVec2(max.x, max.y - radius), colour);
}

// An empty or inverted rectangle draws nothing. The bordered box relies on this: a 10 pixel wide
// box with a 5 pixel border leaves no inside to fill. The radius counts only for rectangles.
void fill_shape(ImDrawList& list, ImVec2 min, ImVec2 max, float radius, bool ellipse, ImU32 colour) {
    if (max.x <= min.x || max.y <= min.y) return;
    if (ellipse) {
        ellipse_path(list, min, max);
        list.PathFillConvex(colour);
    } else {
        fill_rounded_rect(list, min, max, radius, colour);
    }
}

// Width of a text drawn one character at a time with `spacing` after each.
float spaced_width(ImFont& font, const std::string& text, float spacing) {
    float width = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        unsigned int c = 0;
        const char* next = p + ImTextCharFromUtf8(&c, p, end);
        // The huge limit and the zero wrap width measure the character on one unbroken line. The
        // sum includes the spacing after the last character, which the caller takes off again.
        width += font.CalcTextSizeA(font.FontSize, 1e9f, 0, p, next).x + spacing;
        p = next;
    }
    return width;
}

}  // namespace

std::vector<std::string> wrap_lines(ImFont& font, const std::string& text, float width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end of the text, so an empty text gives one empty line and a
    // final line feed adds one: "a\n" becomes "a" and "".
    while (start <= text.size()) {
        std::size_t feed = text.find('\n', start);
        std::string paragraph = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        const char* p = paragraph.c_str();
        const char* end = p + paragraph.size();
        if (p == end) lines.emplace_back();
        while (p < end) {
            // Scale 1 means the font's own size, so `width` is compared in the same device pixels
            // in which the text is drawn.
            const char* cut = font.CalcWordWrapPositionA(1.0f, p, end, width);
            if (cut == p) cut = p + ImTextCharFromUtf8(nullptr, p, end);  // one character wider than the line
            // Spaces at the break are dropped on both sides: at the end of this line, where they
            // would shift centred or right-aligned text, and before the next one.
            std::string line(p, cut);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            p = cut;
            while (p < end && *p == ' ') ++p;
        }
        if (feed == std::string::npos) break;
        start = feed + 1;
    }
    return lines;
}

// Shortens from the end and measures each candidate together with its ellipsis. If not even the
// ellipsis fits, it is returned anyway, so the result can be wider than `width`; paint_item clips
// it.
std::string ellipsize(ImFont& font, const std::string& text, float width) {
    auto width_of = [&](const std::string& line) { return font.CalcTextSizeA(font.FontSize, 1e9f, 0, line.c_str()).x; };
    if (width_of(text) <= width) return text;
    const std::string ellipsis = "\xE2\x80\xA6";
    std::size_t keep = text.size();
    while (keep > 0) {
        // Drop one whole character, its UTF-8 continuation bytes with it.
        do --keep;
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80);
        // `keep` is now at the start of a character, so the cut never splits one: a two-byte
        // character lowers it by two.
        std::string candidate = text.substr(0, keep) + ellipsis;
        if (width_of(candidate) <= width) return candidate;
    }
    return ellipsis;
}

// Later items cover earlier ones, and edit fields go to the host at their place in that order.
// Each PushClip needs its PopClip, because the clip stack belongs to the draw list and would carry
// over to whatever is drawn next.
void ScenePainter::paint(const std::vector<PaintItem>& items, ImDrawList& list, EditFieldHost& edits) const {
    for (const PaintItem& item : items) {
        std::visit(Overloaded{
                       [&](const PushClip& clip) {
                           // The final true intersects the rectangle with the clip already in
                           // force, so a nested clip can only narrow it.
                           list.PushClipRect(ImVec2(scaled(clip.rect.x), scaled(clip.rect.y)),
                                             ImVec2(scaled(clip.rect.right()), scaled(clip.rect.bottom())), true);
                       },
                       [&](const PopClip&) { list.PopClipRect(); },
                       [&](const EditField& field) { edits.edit_field(field); },
                       [&](const FillRect& fill) { paint_item(fill, list); },
                       [&](const Gradient& gradient) { paint_item(gradient, list); },
                       [&](const Stars& stars) { paint_item(stars, list); },
                       [&](const RoundedBox& box) { paint_item(box, list); },
                       [&](const TextRun& text) { paint_item(text, list); },
                       [&](const Glyph& glyph) { paint_item(glyph, list); },
                       [](const auto&) {},
                   },
                   item);
    }
}

// Scales both edges instead of position and size, so rectangles that share a layout edge also
// share the device edge: an edge at 30 lands on 45 for both at 144 DPI, without gap or overlap.
void ScenePainter::paint_item(const FillRect& item, ImDrawList& list) const {
    list.AddRectFilled(ImVec2(scaled(item.rect.x), scaled(item.rect.y)),
                       ImVec2(scaled(item.rect.right()), scaled(item.rect.bottom())), colour_of(item.colour));
}

void ScenePainter::paint_item(const Gradient& item, ImDrawList& list) const {
    const int x0 = scaled(item.rect.x);
    const int y0 = scaled(item.rect.y);
    const int x1 = scaled(item.rect.right());
    const int y1 = scaled(item.rect.bottom());
    const int pixels = item.horizontal ? x1 - x0 : y1 - y0;
    // Draws bands two pixels thick, which halves the number of rectangles. The colour is taken at
    // the band's first pixel, in device pixels, so the blend spans the whole rectangle at any
    // scale.
    for (int i = 0; i < pixels; i += 2) {
        const ImU32 colour = colour_of(gradient_colour(item.from, item.to, i, pixels));
        // An odd length ends in a band of one pixel: 5 pixels are drawn as 0-2, 2-4 and 4-5.
        const int band_end = std::min(i + 2, pixels);
        if (item.horizontal)
            list.AddRectFilled(ImVec2(x0 + i, y0), ImVec2(x0 + band_end, y1), colour);
        else
            list.AddRectFilled(ImVec2(x0, y0 + i), ImVec2(x1, y0 + band_end), colour);
    }
}

void ScenePainter::paint_item(const Stars& item, ImDrawList& list) const {
    // The stars follow the device size of the band, so a scaled window draws its own set.
    std::vector<Star> scaled_stars;
    // At 96 DPI the item's own stars are used without a copy; otherwise the pointer moves to the
    // local set, which must therefore live until the loop ends.
    const std::vector<Star>* stars = &item.stars;
    if (dpi_ != 96) {
        scaled_stars = header_stars(scaled(header_band.width), scaled(header_band.height));
        stars = &scaled_stars;
    }
    // Star positions are device pixels in both cases, so they aren't scaled here, and a star stays
    // one pixel in size.
    for (const Star& star : *stars)
        list.AddRectFilled(ImVec2(star.x, star.y), ImVec2(star.x + 1, star.y + 1), colour_of(star.colour));
}

void ScenePainter::paint_item(const RoundedBox& item, ImDrawList& list) const {
    ImVec2 min(scaled(item.rect.x), scaled(item.rect.y));
    ImVec2 max(scaled(item.rect.right()), scaled(item.rect.bottom()));
    // The cast picks the scaled() that doesn't round, so the radius keeps its fraction: 3 becomes
    // 3.75 at 120 DPI.
    float radius = static_cast<float>(scaled(static_cast<double>(item.radius)));
    if (item.border_width <= 0) {
        fill_shape(list, min, max, radius, item.ellipse, colour_of(item.fill));
        return;
    }
    // A border never gets thinner than one pixel, even where scaling gives less: 1 at 48 DPI would
    // be 0.5.
    float width = std::max(1.0f, static_cast<float>(scaled(static_cast<double>(item.border_width))));
    // Needs its own way of drawing: the layered method below would leave the inside filled with
    // the border colour, as a transparent fill hides nothing.
    if (item.fill.a == 0) {
        // A ring alone (the focus ring): a stroke along the inside of the rectangle.
        const float half = width / 2;
        // A stroke runs along the middle of its path, so the path moves in by half the width to
        // keep the ring from spilling over the rectangle.
        const ImVec2 inner_min(min.x + half, min.y + half);
        const ImVec2 inner_max(max.x - half, max.y - half);
        if (item.ellipse) {
            ellipse_path(list, inner_min, inner_max);
            list.PathStroke(colour_of(item.border), ImDrawFlags_Closed, width);
        } else {
            list.AddRect(inner_min, inner_max, colour_of(item.border), std::max(0.0f, radius - half), 0, width);
        }
        return;
    }
    // An inside frame: the whole shape in the border colour, the fill inset by the border's width over it.
    fill_shape(list, min, max, radius, item.ellipse, colour_of(item.border));
    // Taking the width off the radius keeps both curves around the same centre: radius 8 with a
    // border of 1 gives 7 inside.
    fill_shape(list, ImVec2(min.x + width, min.y + width), ImVec2(max.x - width, max.y - width),
               std::max(0.0f, radius - width), item.ellipse, colour_of(item.fill));
}

// Draws in one of three ways: wrapped lines from the top, a letter-spaced line, or a single line
// shortened to fit. The last two are centred vertically; wrapping takes precedence over letter
// spacing.
void ScenePainter::paint_item(const TextRun& item, ImDrawList& list) const {
    if (item.text.empty()) return;
    ImFont& font = *fonts_.font(item.font);
    const std::string text = utf16_to_utf8(item.text);
    const float left = scaled(item.rect.x);
    const float top = scaled(item.rect.y);
    const float width = static_cast<float>(scaled(item.rect.right())) - left;
    const float height = static_cast<float>(scaled(item.rect.bottom())) - top;
    // text_height() rounds the line height the same way; change both together, or measured heights
    // stop matching the drawn lines.
    const float line_height = std::round(font.FontSize);
    const ImU32 colour = colour_of(item.colour);
    // Cuts off what the branches below don't shorten, such as wrapped lines past the bottom or
    // spaced text that is too wide. The return for empty text comes before this push, so push and
    // pop stay paired.
    list.PushClipRect(ImVec2(left, top), ImVec2(left + width, top + height), true);
    auto place = [&](float line_width, float y) {
        float x = left;
        // Rounds down to a whole pixel: a 40 pixel line in a width of 101 starts 30 pixels in, not
        // 30.5.
        if (item.align == Align::centre) x = left + std::floor((width - line_width) / 2);
        if (item.align == Align::right) x = left + width - line_width;
        return ImVec2(x, y);
    };
    if (item.wrap) {
        float y = top;
        for (const std::string& line : wrap_lines(font, text, width)) {
            float line_width = font.CalcTextSizeA(font.FontSize, 1e9f, 0, line.c_str()).x;
            list.AddText(&font, font.FontSize, place(line_width, y), colour, line.c_str());
            y += line_height;
        }
    } else if (item.letter_spacing > 0) {
        const float spacing = static_cast<float>(scaled(item.letter_spacing));
        // Without the spacing after the last character the visible text is centred: three
        // characters of 10 with spacing 2 add up to 36, and 34 are placed.
        ImVec2 at = place(spaced_width(font, text, spacing) - spacing,
                          top + std::floor((height - line_height) / 2));
        const char* p = text.c_str();
        const char* end = p + text.size();
        while (p < end) {
            unsigned int c = 0;
            const char* next = p + ImTextCharFromUtf8(&c, p, end);
            list.AddText(&font, font.FontSize, at, colour, p, next);
            // Must advance exactly as spaced_width() measures, or the line no longer fits the
            // position computed for it.
            at.x += font.CalcTextSizeA(font.FontSize, 1e9f, 0, p, next).x + spacing;
            p = next;
        }
    } else {
        const std::string line = ellipsize(font, text, width);
        float line_width = font.CalcTextSizeA(font.FontSize, 1e9f, 0, line.c_str()).x;
        list.AddText(&font, font.FontSize, place(line_width, top + std::floor((height - line_height) / 2)),
                     colour, line.c_str());
    }
    list.PopClipRect();
}

void ScenePainter::paint_item(const Glyph& item, ImDrawList& list) const {
    const double size = scaled(item.size);
    // Glyph shapes are drawn on a grid of 24 units: at a size of 48 device pixels a unit is 2
    // pixels, and the point (12, 12) lies 24 pixels from the glyph's corner.
    const double unit = size / 24.0;
    const float x = static_cast<float>(scaled(item.x));
    const float y = static_cast<float>(scaled(item.y));
    const float stroke = static_cast<float>(std::max(1.0, unit * item.stroke));
    const ImU32 colour = colour_of(item.colour);
    auto point = [&](std::pair<double, double> p) {
        return ImVec2(x + static_cast<float>(p.first * unit), y + static_cast<float>(p.second * unit));
    };
    const GlyphShape shape = glyph_shape(item.kind);
    for (const GlyphLine& line : shape.lines) {
        const std::size_t count = line.points.size();
        // A closed line has one more segment, from the last point back to the first through the
        // modulo below. With no points the subtraction wraps around, and the loop's `count > 1`
        // keeps it from running.
        const std::size_t segments = line.closed ? count : count - 1;
        for (std::size_t i = 0; i < segments && count > 1; ++i)
            list.AddLine(point(line.points[i]), point(line.points[(i + 1) % count]), colour, stroke);
        // Round joins and ends.
        for (const auto& p : line.points) list.AddCircleFilled(point(p), stroke / 2, colour, 12);
    }
    // A filled circle ignores the stroke width. The segment count 0 lets Dear ImGui choose one
    // from the radius.
    for (const GlyphCircle& circle : shape.circles) {
        ImVec2 centre = point({circle.cx, circle.cy});
        float radius = static_cast<float>(circle.radius * unit);
        if (circle.filled)
            list.AddCircleFilled(centre, radius, colour, 0);
        else
            list.AddCircle(centre, radius, colour, 0, stroke);
    }
}

// Wraps at the scaled width, since line breaks depend on the device font, then converts the height
// back: three lines of 24 pixels at 144 DPI are 72 device pixels, so 48 in the layout.
int ScenePainter::text_height(const std::u16string& text, FontRole role, int width) const {
    if (text.empty()) return 0;
    ImFont& font = *fonts_.font(role);
    std::size_t lines = wrap_lines(font, utf16_to_utf8(text), static_cast<float>(scaled(width))).size();
    return static_cast<int>(std::lround(static_cast<double>(lines) * std::round(font.FontSize) * 96.0 / dpi_));
}

}  // namespace tessavon::setup::sdl_view
