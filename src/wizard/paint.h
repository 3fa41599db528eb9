// What a wizard view paints: a list of items in 96-DPI layout units, the same for every toolkit.
//
// Contract for views:
// - Coordinates are layout pixels of the 880 x 660 client area at 96 DPI. A view at another scale multiplies
//   every number by its scale (scale_layout rounds as the platform's multiply-divide does); only the stars
//   depend on the device size, so a scaled view takes them from header_stars() for its own band size.
// - Items are painted in list order, later ones over earlier ones, with the colour given (no theme colours).
// - Composite items (Button, Card, CheckIndicator, StatusIcon, ProgressBar) carry their resolved look; a view
//   either paints them itself or paints flatten()'s primitives instead, which need only rectangles, gradients,
//   pixels, anti-aliased rounded boxes and ellipses, text runs, glyph strokes, clipping and text inputs.
// - EditField marks where the view puts its own text input; its text belongs to the Wizard (see wizard.h).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "wizard/palette.h"

namespace tessavon::setup {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A layout number at the given DPI: value * dpi / 96, rounded half away from zero.
int scale_layout(int value, int dpi);

// The window and its four regions.
inline constexpr int window_width = 880;
inline constexpr int window_height = 660;
inline constexpr Rect header_region{0, 0, 880, 107};  // the band (0..104) and the accent rule below it
inline constexpr Rect header_band{0, 0, 880, 104};
inline constexpr Rect step_region{0, 107, 232, 479};
inline constexpr Rect content_region{232, 107, 648, 479};
inline constexpr Rect footer_region{0, 586, 880, 74};
inline constexpr const char16_t* window_title = u"Tessavon Setup";

// Fonts by role. Sizes are character heights in pixels at 96 DPI; the first family installed is used.
enum class FontRole {
    body,           // "Segoe UI" 13 normal
    body_emphasis,  // "Segoe UI" 13 semibold
    small,          // "Segoe UI" 12 normal (card descriptions, elapsed time, step subtitles)
    large,          // "Segoe UI" 14 normal
    heading,        // "Segoe UI" 27 semibold (page titles)
    display,        // 30 semibold, "Bahnschrift" when installed, else "Segoe UI" (the logo)
};

struct FontSpec {
    std::vector<std::u16string> families;  // in order of preference; a view may add its own fallback after them
    int size = 13;
    int weight = 400;  // 400 normal, 600 semibold
};

FontSpec font_spec(FontRole role);

// Control identities: the footer buttons, the page controls and the buttons of the modal message.
enum class ControlId : int {
    none = 0,
    primary = 1001,  // Next, Install, Create folder, Finish or Close
    back = 1002,
    cancel = 1003,
    browse_disc = 1004,
    browse_folder = 1005,
    windows_card = 1006,
    steamdeck_card = 1007,
    start_menu_card = 1008,
    desktop_card = 1009,
    launch_card = 1010,
    disc_edit = 1011,
    destination_edit = 1012,
    steam_card = 1013,
    menu_card = 1014,
    message_ok = 1020,
    message_yes = 1021,
    message_no = 1022,
};

enum class ControlKind { primary_button, button, option_card, check_card, edit };

// How a control is being used right now; hovered and pressed only while enabled, focused only when the focus
// ring is shown (keyboard or gamepad in use).
struct ControlState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    friend bool operator==(const ControlState&, const ControlState&) = default;
};

enum class GlyphKind { information = 1, warning = 2, check = 3, cross = 4 };

enum class Align { left, centre, right };

// ---- Primitives -------------------------------------------------------------------------------------------

struct FillRect {
    Rect rect;
    Colour colour;
};

// Bands 2 pixels wide (columns when horizontal, rows otherwise); band starting at pixel i of n gets
// gradient_colour(from, to, i, n).
struct Gradient {
    Rect rect;
    Colour from;
    Colour to;
    bool horizontal = false;
};

struct Star {
    int x = 0;
    int y = 0;
    Colour colour;
    friend bool operator==(const Star&, const Star&) = default;
};

// One-pixel stars, already in the band's pixel coordinates.
struct Stars {
    std::vector<Star> stars;
};

// A rounded rectangle (corner ellipse 2 x radius) or, with `ellipse`, an ellipse filling the rectangle; the
// border lies inside the rectangle, none when border_width is 0; a fill with alpha 0 is not painted (a ring).
// Anti-aliased; `background` is what lies around the shape (a view that blends with what is already painted
// may ignore it).
struct RoundedBox {
    Rect rect;
    Colour fill;
    Colour border;
    int border_width = 0;
    int radius = 0;
    bool ellipse = false;
    Colour background;
};

// Text in `rect`. Single-line runs are vertically centred with an end ellipsis when too long; wrapped runs
// break at words and start at the top. `letter_spacing` adds pixels after every character (the logo).
struct TextRun {
    std::u16string text;
    Rect rect;
    FontRole font = FontRole::body;
    Colour colour;
    Align align = Align::left;
    bool wrap = false;
    int letter_spacing = 0;
};

// A glyph on a 24-unit grid scaled to `size`, with its top-left corner at (x, y); strokes of width
// max(1, size / 24 * stroke) with round joins and ends, dots filled. glyph_shape() gives the strokes.
struct Glyph {
    GlyphKind kind = GlyphKind::check;
    double x = 0;
    double y = 0;
    double size = 24;
    Colour colour;
    double stroke = 2.0;
};

// Everything after PushClip up to its PopClip is clipped to the rectangle (nested clips intersect).
struct PushClip {
    Rect rect;
};
struct PopClip {};

// Where the view's text input goes. `frame` has already been painted (a RoundedBox before this item); the
// text goes in `text_rect` in `font` and `colour` on `background`. `revision` changes whenever the Wizard
// itself changed the text (page built, browse result, validated folder): then the view reloads its buffer.
struct EditField {
    ControlId id = ControlId::none;
    Rect frame;
    Rect text_rect;
    std::u16string text;
    FontRole font = FontRole::body;
    Colour colour;
    Colour background;
    bool focused = false;  // the keyboard focus is in this input (whether or not the ring is shown)
    std::uint64_t revision = 0;
    std::size_t max_length = 32767;
};

// ---- Composites (with their resolved look) ---------------------------------------------------------------

struct ButtonLook {
    Colour face;
    Colour border;
    Colour text;
    bool focus_ring = false;
    Colour focus_ring_colour;  // a 1-pixel ring inset by 3, radius 3
    int text_offset_y = 0;     // 1 while pressed
};

struct Button {
    ControlId id = ControlId::none;
    Rect rect;
    std::u16string caption;
    FontRole font = FontRole::body;
    bool primary = false;
    ControlState state;
    Colour background;
    ButtonLook look;  // button_look(primary, state, background)
};

// The 20 x 20 indicator of a card.
struct CheckIndicator {
    Rect rect;
    bool checked = false;
    bool enabled = true;
    bool hovered = false;
    Colour background;
};

struct CardLook {
    Colour face;
    Colour border;
    int border_width = 1;  // 2 when the focus ring shows
    Colour title;
    Colour description;
};

// An option card (radio, one of a group) or a check card; the indicator at (12, 14), the title from x 44 to
// the right edge - 12 at y 12..34, the description wrapped from y 36 to the bottom - 4.
struct Card {
    ControlId id = ControlId::none;
    Rect rect;
    std::u16string title;
    std::u16string description;
    bool radio = false;
    bool checked = false;
    ControlState state;
    Colour background;
    CardLook look;  // card_look(checked, state, background)
};

// A circle filled `fill`, bordered `accent` (width max(1, diameter / 16)), with the glyph in `accent`,
// 0.56 x the diameter, centred, stroke 2.8.
struct StatusIcon {
    Rect rect;
    Colour background;
    Colour fill;
    Colour accent;
    GlyphKind kind = GlyphKind::check;
};

// Track rounded fully in palette::track; `fill` is empty at value 0 and otherwise at least as wide as the
// bar is high (so 1% is a dot, not a sliver).
struct ProgressBar {
    Rect rect;
    int value = 0;  // clamped to 0..100
    Colour background;
    Rect fill;
};

using PaintItem = std::variant<FillRect, Gradient, Stars, RoundedBox, TextRun, Glyph, PushClip, PopClip, EditField,
                               Button, CheckIndicator, Card, StatusIcon, ProgressBar>;

// A control as the view's pointer and focus see it, in focus order.
struct ControlArea {
    ControlId id = ControlId::none;
    ControlKind kind = ControlKind::button;
    Rect rect;
    bool enabled = true;
};

// One frame of the window: everything to paint, and what can be pointed at.
struct Scene {
    std::vector<PaintItem> items;
    std::vector<ControlArea> controls;  // while a message is shown, only its buttons
    bool modal = false;                 // a message is shown over the page
};

// ---- Looks and shapes, shared by the scene and by views that paint composites themselves ------------------

Colour gradient_colour(Colour from, Colour to, int band_start, int pixels);
ButtonLook button_look(bool primary, ControlState state, Colour background);
CardLook card_look(bool checked, ControlState state, Colour background);

// The 70 stars of the header band for a band of the given device size.
std::vector<Star> header_stars(int width, int height);

struct GlyphLine {
    std::vector<std::pair<double, double>> points;  // a polyline; closed when `closed`
    bool closed = false;
};
struct GlyphCircle {
    double cx = 0;
    double cy = 0;
    double radius = 0;
    bool filled = false;  // a dot (filled) or a stroked circle
};
struct GlyphShape {
    std::vector<GlyphLine> lines;
    std::vector<GlyphCircle> circles;
};

// The strokes of a glyph on its 24-unit grid.
GlyphShape glyph_shape(GlyphKind kind);

// The composites of `items` replaced by the primitives that draw them; primitives pass unchanged.
std::vector<PaintItem> flatten(const std::vector<PaintItem>& items);

}  // namespace tessavon::setup
