// The Windows view's GDI painting, read back from real GDI bitmaps: the progress bar's dot at 1%, shapes
// smoothed by rendering four times larger and averaging back (the rows' dots among them), the focus ring's
// width, 2-pixel gradient bands, glyph colours, and text spaced and centred. Runs under Wine like any Windows
// program; exit code 0 when every check held.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_capture.h"
#include "wizard/gdi/fonts.h"
#include "wizard/gdi/gdi_canvas.h"
#include "wizard/paint.h"

using namespace tessavon::setup;
using namespace tessavon::setup::win32;
using tessavon::setup::test::Capture;
using tessavon::setup::test::hex;
using tessavon::setup::test::Pixel;

namespace {

int failures = 0;

void check(bool condition, const std::string& what) {
    if (condition) return;
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
}

std::string text(Pixel p) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", p.r, p.g, p.b);
    return buffer;
}

Pixel pixel(Colour colour) {
    return Pixel{colour.r, colour.g, colour.b};
}

// A bitmap of the given size filled with one colour, painted with the items, read back.
Capture render(int width, int height, Colour ground, const std::vector<PaintItem>& items, int dpi = 96) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    fill_rect(dc, RECT{0, 0, width, height}, ground);
    static const WizardFonts fonts(96);
    GdiCanvas canvas(dc, dpi, [](FontRole role) { return fonts.get(role); });
    canvas.paint(items);
    Capture shot = Capture::of_dc(dc, width, height);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return shot;
}

void expect(const Capture& shot, int x, int y, Pixel wanted, const std::string& what) {
    const Pixel seen = shot.at(x, y);
    check(seen == wanted, what + ": (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + text(seen) +
                              ", expected " + text(wanted));
}

ProgressBar bar(int value) {
    const Rect rect{0, 0, 580, 8};
    Rect fill{};
    if (value > 0) fill = Rect{0, 0, std::max(rect.height, rect.width * value / 100), rect.height};
    return ProgressBar{rect, value, palette::content, fill};
}

void progress_bar() {
    struct Case {
        int value;
        int last_filled;  // the last column of the fill on the bar's middle row; -1: no fill
    };
    const Case cases[] = {{0, -1}, {1, 7}, {2, 11}, {50, 289}, {100, 579}};
    for (const Case& c : cases) {
        const Capture shot = render(580, 8, palette::content, {bar(c.value)});
        const std::string what = "the progress bar at " + std::to_string(c.value);
        if (c.last_filled < 0) {
            expect(shot, 4, 4, pixel(palette::track), what + " has no fill");
            continue;
        }
        // Inside the fill, clear of its rounded ends; then the track beyond it.
        expect(shot, c.last_filled / 2, 4, pixel(palette::accent), what + " is filled");
        if (c.last_filled >= 12) expect(shot, c.last_filled - 4, 4, pixel(palette::accent), what + " is filled");
        if (c.last_filled < 570) expect(shot, c.last_filled + 5, 4, pixel(palette::track), what + " ends");
    }
    // At 1% the fill is a dot as wide as the bar is high: its middle row is accent-tinted over 8 columns only.
    const Capture dot = render(580, 8, palette::content, {bar(1)});
    int tinted = 0;
    for (int x = 0; x < 580; ++x) tinted += dot.at(x, 4) == pixel(palette::track) ? 0 : 1;
    check(tinted >= 6 && tinted <= 8, "the dot at 1% tints " + std::to_string(tinted) + " columns");
}

void smoothing() {
    // A rounded box's corner is smoothed: between the background and the fill, not either one.
    const Capture shot =
        render(60, 40, palette::content,
               {RoundedBox{Rect{0, 0, 60, 40}, palette::accent, palette::accent, 0, 6, false, palette::content}});
    expect(shot, 0, 0, pixel(palette::content), "outside the rounded corner");
    expect(shot, 30, 20, pixel(palette::accent), "inside the rounded box");
    int blended = 0;
    for (int i = 0; i < 6; ++i) {
        const Pixel p = shot.at(i, 1);
        blended += p != pixel(palette::content) && p != pixel(palette::accent) ? 1 : 0;
    }
    check(blended > 0, "the rounded corner has smoothed pixels");
    // An inside-frame border of 1 stays inside the rectangle and is exact on straight edges.
    const Capture framed =
        render(60, 40, palette::footer,
               {RoundedBox{Rect{0, 0, 60, 40}, palette::face, palette::separator, 1, 6, false, palette::footer}});
    expect(framed, 0, 20, pixel(palette::separator), "the left border");
    expect(framed, 1, 20, pixel(palette::face), "the face next to the border");
    expect(framed, 30, 39, pixel(palette::separator), "the bottom border");
}

// How much of the accent a pixel carries over the background, 0 to 1, from its green channel.
double coverage(Pixel p, Colour background, Colour accent) {
    return double(p.g - background.g) / double(accent.g - background.g);
}

// The info rows' 7 x 7 dot, at 96 and 144 DPI: a smooth disc, as the Linux view draws it. Both views cover its
// ideal area (pi r^2) within a few percent with a soft edge (the Linux view's dot at 96 DPI covers 39.5 pixels
// of the ideal 38.5, 16 of them partly); here the dot is also exactly symmetric, and its edge blends into its
// own background, never into what lay under its rectangle before.
void row_dots() {
    const Colour ground = rgb(0xFF0000);
    for (const int dpi : {96, 144}) {
        const Scale s{dpi};
        const RECT device = s(Rect{2, 2, 7, 7});
        const int size = device.right - device.left;
        const Capture shot = render(s(11), s(11), ground,
                                    {RoundedBox{Rect{2, 2, 7, 7}, palette::accent, palette::accent, 0, 4, false,
                                                palette::content}},
                                    dpi);
        const std::string what = "the row dot at " + std::to_string(dpi) + " DPI";
        double covered = 0;
        int soft = 0;
        int asymmetric = 0;
        int stained = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Pixel p = shot.at(device.left + x, device.top + y);
                if (p == pixel(ground)) continue;  // left alone: no part of the disc there
                const double c = coverage(p, palette::content, palette::accent);
                covered += c;
                soft += c > 0.05 && c < 0.95 ? 1 : 0;
                stained += p.r > palette::accent.r ? 1 : 0;
                for (const Pixel mirror : {shot.at(device.right - 1 - x, device.top + y),
                                           shot.at(device.left + x, device.bottom - 1 - y),
                                           shot.at(device.left + y, device.top + x)}) {
                    asymmetric += std::abs(mirror.g - p.g) > 1 ? 1 : 0;
                }
            }
        }
        const double ideal = 3.14159265 * size * size / 4;
        check(std::abs(covered - ideal) < 0.04 * ideal,
              what + " covers " + std::to_string(covered) + " pixels, ideal " + std::to_string(ideal));
        check(soft >= 2 * size, what + " has " + std::to_string(soft) + " soft edge pixels");
        check(asymmetric == 0, what + " differs from its mirror images at " + std::to_string(asymmetric) + " pixels");
        check(stained == 0, what + " blends into the ground under it at " + std::to_string(stained) + " pixels");
        expect(shot, device.left, device.top, pixel(ground), what + ": the corner of its rectangle is untouched");
        expect(shot, device.left + size / 2, device.top + size / 2, pixel(palette::accent), what + "'s middle");
    }
}

// A focused button's ring: three quarters of 2 scaled pixels wide, at least 1, inset by 3 and crisp.
void focus_rings() {
    struct Case {
        int dpi;
        int width;
    };
    for (const Case& c : {Case{96, 1}, Case{120, 2}, Case{144, 2}, Case{192, 3}}) {
        const Scale s{c.dpi};
        ControlState focused;
        focused.focused = true;
        const Button button{ControlId::browse_disc, Rect{0, 0, 116, 36}, u"", FontRole::body, false, focused,
                            palette::content, button_look(false, focused, palette::content)};
        const Capture shot = render(s(116), s(36), palette::content, {button}, c.dpi);
        const int row = s(36) / 2;
        int ring = 0;
        for (int x = s(3); x < s(58) && shot.at(x, row) == pixel(palette::accent); ++x) ++ring;
        check(ring == c.width, "the focus ring at " + std::to_string(c.dpi) + " DPI is " + std::to_string(ring) +
                                   " pixels wide, expected " + std::to_string(c.width));
        expect(shot, s(3) + ring, row, pixel(palette::face), "inside the focus ring at " + std::to_string(c.dpi));
    }
}

void gradient() {
    const Colour from = rgb(0x04070C);
    const Colour to = rgb(0x0C1421);
    const Capture shot = render(4, 104, palette::content, {Gradient{Rect{0, 0, 4, 104}, from, to, false}});
    for (int row = 0; row < 104; row += 2) {
        const Pixel band = pixel(blend(from, to, row * 255 / 103));
        expect(shot, 1, row, band, "the gradient band at row " + std::to_string(row));
        expect(shot, 1, row + 1, band, "the gradient band's second row at " + std::to_string(row + 1));
    }
}

void glyph_colours() {
    struct Case {
        GlyphKind kind;
        Colour fill;
        Colour accent;
        const char* name;
    };
    const Case cases[] = {{GlyphKind::check, palette::success_fill, palette::success, "success"},
                          {GlyphKind::warning, palette::warning_fill, palette::warning, "cancelled"},
                          {GlyphKind::cross, palette::failure_fill, palette::failure, "failure"}};
    for (const Case& c : cases) {
        const Capture shot = render(40, 40, palette::content,
                                    {StatusIcon{Rect{0, 0, 40, 40}, palette::content, c.fill, c.accent, c.kind}});
        const std::string what = std::string("the ") + c.name + " icon";
        expect(shot, 20, 1, pixel(c.accent), what + "'s ring");
        expect(shot, 3, 20, pixel(c.fill), what + "'s fill");
        expect(shot, 0, 0, pixel(palette::content), what + "'s surroundings");
        // The glyph is drawn in the accent: some pixel inside the ring but away from it carries the accent.
        int accent_pixels = 0;
        for (int y = 10; y < 30; ++y) {
            for (int x = 10; x < 30; ++x) accent_pixels += shot.at(x, y) == pixel(c.accent) ? 1 : 0;
        }
        check(accent_pixels > 10, what + "'s glyph has " + std::to_string(accent_pixels) + " accent pixels");
    }
}

// Ink columns of a text run on a plain ground.
std::pair<int, int> ink(const Capture& shot, Pixel ground) {
    int left = shot.width();
    int right = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.at(x, y) == ground) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return {left, right};
}

void spaced_and_centred_text() {
    auto run = [](int spacing, Align align) {
        return render(
            400, 40, palette::content,
            {TextRun{u"TESSAVON", Rect{0, 0, 400, 40}, FontRole::display, palette::text, align, false, spacing}});
    };
    const auto [plain_left, plain_right] = ink(run(0, Align::left), pixel(palette::content));
    const auto [spaced_left, spaced_right] = ink(run(4, Align::left), pixel(palette::content));
    check(plain_right > plain_left, "the logo is drawn");
    check(spaced_right - spaced_left >= plain_right - plain_left + 7 * 4 - 2,
          "character spacing 4 widens the logo by about seven gaps (" + std::to_string(plain_right - plain_left) +
              " to " + std::to_string(spaced_right - spaced_left) + ")");
    const auto [centred_left, centred_right] = ink(run(4, Align::centre), pixel(palette::content));
    const int left_margin = centred_left;
    const int right_margin = 399 - centred_right;
    // The measured extent holds the spacing after the last character too.
    check(std::abs(left_margin - right_margin) <= 4 + 8, "spaced text is centred from its measured extent (margins " +
                                                             std::to_string(left_margin) + " and " +
                                                             std::to_string(right_margin) + ")");
}

}  // namespace

int main() {
    SetProcessDPIAware();
    progress_bar();
    smoothing();
    row_dots();
    focus_rings();
    gradient();
    glyph_colours();
    spaced_and_centred_text();
    std::printf("gdi painting: %s\n", failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
