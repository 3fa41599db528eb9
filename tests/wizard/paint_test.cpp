// The wizard's look as data: palette blending, gradients, the header band, widget looks and the primitives
// that draw the composite items.
#include "wizard/paint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "wizard_fixture.h"

namespace tessavon::setup {
namespace {

using namespace testing_support;

// The third argument is a weight from 0 to 255: 0 must return the first colour exactly and 255 the
// second, with no rounding loss at either end.
TEST(Blend, MixesPerChannelWithIntegerDivision) {
    const Colour a = rgb(0x102030);
    const Colour b = rgb(0xF0E0D0);
    EXPECT_EQ(blend(rgb(0x000000), rgb(0xFFFFFF), 255), rgb(0xFFFFFF));
    EXPECT_EQ(blend(a, b, 0), a);
    EXPECT_EQ(blend(a, b, 255), b);
    // 0x10 + (0xF0 - 0x10) * 100 / 255 = 16 + 87 (87.8 truncated); going down truncates towards the start too.
    EXPECT_EQ(blend(a, b, 100), (Colour{16 + 87, 32 + 75, 48 + 62, 255}));
    // The differences are negative here, so the arithmetic has to be signed. For red, -224 * 100 /
    // 255 is -87.8 and becomes -87, giving 153; rounding down instead would give 152.
    EXPECT_EQ(blend(b, a, 100), (Colour{240 - 87, 224 - 75, 208 - 62, 255}));
}

// The blend weight is position * 255 / (length - 1). In a length of 104, position 102 gives 26010
// / 103 = 252, just short of the end colour, and position 103 gives 255, the end colour itself. A
// length of 1 would make the divisor zero, so it has to be handled before the division.
TEST(GradientColour, RunsFromTheFirstColourToNearlyTheLastInTwoPixelBands) {
    const Colour from = palette::header_top;
    const Colour to = palette::header_bottom;
    EXPECT_EQ(gradient_colour(from, to, 0, 104), from);
    EXPECT_EQ(gradient_colour(from, to, 102, 104), blend(from, to, 102 * 255 / 103));
    EXPECT_EQ(gradient_colour(from, to, 103, 104), to);
    EXPECT_EQ(gradient_colour(from, to, 0, 1), from);  // fewer than two pixels: the first colour
}

// The result is value * dpi / 96, so 96 dpi changes nothing. 13 at 120 dpi is 16.25 and gives 16.
// The exact halves settle the rounding: 7 at 144 dpi is 10.5 and gives 11, and -7 gives -11, so
// negative offsets mirror positive ones. 1 at 48 dpi is 0.5 and gives 1, while at 47 dpi it falls
// just below half and gives 0.
TEST(ScaleLayout, MultipliesByTheDpiAndRoundsHalfAwayFromZero) {
    const std::tuple<int, int, int> cases[] = {{880, 96, 880}, {880, 144, 1320}, {13, 120, 16},
                                               {7, 144, 11},   {-7, 144, -11},   {3, 96, 3},
                                               {1, 48, 1},     {1, 47, 0},       {660, 192, 1320}};
    for (const auto& [value, dpi, scaled] : cases) EXPECT_EQ(scale_layout(value, dpi), scaled) << value << "@" << dpi;
}

// The families are compared as whole vectors, so their order counts as well as their names: the
// display role must list Bahnschrift before Segoe UI.
TEST(FontSpec, GivesTheFamiliesSizesAndWeightsOfEachRole) {
    struct Case {
        FontRole role;
        std::vector<std::u16string> families;
        int size;
        int weight;
    };
    const Case cases[] = {{FontRole::body, {u"Segoe UI"}, 13, 400},
                          {FontRole::body_emphasis, {u"Segoe UI"}, 13, 600},
                          {FontRole::small, {u"Segoe UI"}, 12, 400},
                          {FontRole::large, {u"Segoe UI"}, 14, 400},
                          {FontRole::heading, {u"Segoe UI"}, 27, 600},
                          {FontRole::display, {u"Bahnschrift", u"Segoe UI"}, 30, 600}};
    for (const Case& c : cases) {
        const FontSpec spec = font_spec(c.role);
        EXPECT_EQ(spec.families, c.families);
        EXPECT_EQ(spec.size, c.size);
        EXPECT_EQ(spec.weight, c.weight);
    }
}

TEST(HeaderStars, ComeFromTheGeneratorSeeded311795) {
    // The generator written out once more, independently of the code under test.
    std::uint64_t x = 311795;
    // Each call advances the state modulo 2^32 and returns it without its low 8 bits. The state is
    // 64 bits wide so that the product, below 2^53, cannot overflow before the modulo.
    auto next = [&x] {
        x = (1664525ULL * x + 1013904223ULL) % 4294967296ULL;
        return x >> 8;
    };
    // Each star takes three draws in a fixed order: column, row, then blend weight, which lies
    // between 30 and 139. Swapping or dropping a draw would change the stars that follow.
    const std::uint64_t first_column = next() % 880;
    const std::uint64_t first_row = next() % 104;
    const std::uint64_t first_t = next() % 110 + 30;
    // Checks the lambda against the formula written in one expression. The first state is
    // 313433782, which shifted right by 8 is 1224350, and modulo 880 that is column 270.
    EXPECT_EQ(first_column, ((1664525ULL * 311795ULL + 1013904223ULL) % 4294967296ULL >> 8) % 880);

    const std::vector<Star> stars = header_stars(880, 104);
    ASSERT_EQ(stars.size(), 70u);
    EXPECT_EQ(stars[0].x, static_cast<int>(first_column));
    EXPECT_EQ(stars[0].y, static_cast<int>(first_row));
    EXPECT_EQ(stars[0].colour, blend(rgb(0x0A101A), rgb(0xC8E1FF), static_cast<int>(first_t)));
    // next carries on from the three draws already used for star 0, so this loop must start at 1
    // to stay in step with header_stars.
    for (int i = 1; i < 70; ++i) {
        const int column = static_cast<int>(next() % 880);
        const int row = static_cast<int>(next() % 104);
        const int t = static_cast<int>(next() % 110 + 30);
        EXPECT_EQ(stars[static_cast<std::size_t>(i)], (Star{column, row, blend(rgb(0x0A101A), rgb(0xC8E1FF), t)})) << i;
    }
    // A scaled band draws the same sequence over its own size.
    const std::vector<Star> scaled = header_stars(1320, 156);
    // The same first draw, 1224350, is now reduced modulo 1320 and gives column 710. The stars of
    // a scaled band are therefore not the 96 dpi positions multiplied: 270 * 1.5 would be 405.
    EXPECT_EQ(scaled[0].x, static_cast<int>(((1664525ULL * 311795ULL + 1013904223ULL) % 4294967296ULL >> 8) % 1320));
}

TEST(ButtonLook, FollowsTheStateTable) {
    struct Case {
        bool primary;
        // The four flags are, in order, enabled, hovered, pressed and focused, as the rows below
        // show by the effect each has. A press is listed together with a hover and wins over it
        // for the face.
        ControlState state;
        Colour face, border, text;
        bool ring;
        int offset;
    };
    const Colour bg = palette::footer;
    // The disabled face depends on the background the button stands on, at a weight of 120 out of
    // 255, so the same bg must go to button_look below.
    const Colour disabled_face = blend(bg, rgb(0x111721), 120);
    const Case cases[] = {
        {true, {true, false, false, false}, rgb(0x38CEEC), rgb(0x38CEEC), rgb(0x04141C), false, 0},
        {true, {true, true, false, false}, rgb(0x74E0F6), rgb(0x74E0F6), rgb(0x04141C), false, 0},
        {true, {true, true, true, false}, rgb(0x22A2C0), rgb(0x22A2C0), rgb(0x04141C), false, 1},
        {true, {true, false, false, true}, rgb(0x38CEEC), rgb(0x38CEEC), rgb(0x04141C), true, 0},
        {false, {true, false, false, false}, rgb(0x111721), rgb(0x212C3C), rgb(0xECF2F8), false, 0},
        {false, {true, true, false, false}, rgb(0x171F2C), rgb(0x384A62), rgb(0xECF2F8), false, 0},
        {false, {true, true, true, true}, rgb(0x070A0F), rgb(0x384A62), rgb(0xECF2F8), true, 1},
        // Disabled: no hover, press or focus shows, whatever the pointer and keyboard do.
        {true, {false, true, true, true}, disabled_face, rgb(0x18202D), rgb(0x5C6A7E), false, 0},
        {false, {false, true, true, true}, disabled_face, rgb(0x18202D), rgb(0x5C6A7E), false, 0},
    };
    for (const Case& c : cases) {
        const ButtonLook look = button_look(c.primary, c.state, bg);
        EXPECT_EQ(look.face, c.face);
        EXPECT_EQ(look.border, c.border);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.focus_ring, c.ring);
        EXPECT_EQ(look.text_offset_y, c.offset);
        // The ring colour is compared only where a ring is drawn. A primary button needs the dark
        // one, because its resting face is already the accent 0x38CEEC that rings a secondary
        // button.
        if (c.ring) {
            EXPECT_EQ(look.focus_ring_colour, c.primary ? rgb(0x04141C) : rgb(0x38CEEC));
        }
    }
}

TEST(ButtonLook, ADisabledPrimaryButtonPaintsExactlyLikeADisabledSecondaryOne) {
    const ControlState disabled{false, false, false, false};
    Button primary{ControlId::primary, Rect{596, 605, 116, 36}, u"Next", FontRole::body, true, disabled,
                   palette::footer, button_look(true, disabled, palette::footer)};
    // The copy keeps the rectangle, caption and state, so only the primary flag and the look can
    // cause a difference. The look is stored in the button, so it has to be replaced along with
    // the flag.
    Button secondary = primary;
    secondary.primary = false;
    secondary.look = button_look(false, disabled, palette::footer);
    const auto a = flatten({primary});
    const auto b = flatten({secondary});
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Items are paired by index. If the second list holds another type at the same place,
        // std::get throws and the test fails, so the order of the primitives is checked along with
        // their colours.
        if (const auto* box = std::get_if<RoundedBox>(&a[i])) {
            const auto& other = std::get<RoundedBox>(b[i]);
            EXPECT_EQ(box->fill, other.fill);
            EXPECT_EQ(box->border, other.border);
        }
        if (const auto* text = std::get_if<TextRun>(&a[i])) {
            EXPECT_EQ(text->colour, std::get<TextRun>(b[i]).colour);
        }
    }
}

// The rows fix which state wins. Hover changes the face of checked and unchecked cards alike, but
// a checked card keeps its own border. Focus replaces that border with the full accent, 2 wide.
// Disabled overrides both checked and hovered: plain face, plain border, and both texts dimmed.
TEST(CardLook, FollowsTheStateTable) {
    struct Case {
        bool checked;
        ControlState state;
        Colour face, border;
        int width;
        Colour title, description;
    };
    const Colour bg = palette::content;
    // A checked border lies 150/255 of the way from the plain border to the accent: (33, 44, 60)
    // towards (56, 206, 236) gives (46, 139, 163).
    const Colour checked_border = blend(rgb(0x212C3C), rgb(0x38CEEC), 150);
    const Case cases[] = {
        {false, {true, false, false, false}, bg, rgb(0x212C3C), 1, rgb(0xECF2F8), rgb(0x96A6BA)},
        {false, {true, true, false, false}, rgb(0x171F2C), rgb(0x384A62), 1, rgb(0xECF2F8), rgb(0x96A6BA)},
        {true, {true, false, false, false}, bg, checked_border, 1, rgb(0xECF2F8), rgb(0x96A6BA)},
        {true, {true, true, false, false}, rgb(0x171F2C), checked_border, 1, rgb(0xECF2F8), rgb(0x96A6BA)},
        {true, {true, false, false, true}, bg, rgb(0x38CEEC), 2, rgb(0xECF2F8), rgb(0x96A6BA)},
        {true, {false, true, false, false}, bg, rgb(0x212C3C), 1, rgb(0x5C6A7E), rgb(0x5C6A7E)},
    };
    for (const Case& c : cases) {
        const CardLook look = card_look(c.checked, c.state, bg);
        EXPECT_EQ(look.face, c.face);
        EXPECT_EQ(look.border, c.border);
        EXPECT_EQ(look.border_width, c.width);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.description, c.description);
    }
}

TEST(Flatten, DrawsCompositesWithThePrimitivesOfTheirLook) {
    // A 1% bar 580 wide is a dot as wide as the bar is high, in the accent on the track.
    const ProgressBar bar{Rect{266, 231, 580, 8}, 1, palette::content, Rect{266, 231, 8, 8}};
    const auto drawn = flatten({bar});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(std::get<RoundedBox>(drawn[0]).fill, rgb(0x161E2B));
    EXPECT_EQ(std::get<RoundedBox>(drawn[0]).radius, 4);
    EXPECT_EQ(std::get<RoundedBox>(drawn[1]).rect, (Rect{266, 231, 8, 8}));
    EXPECT_EQ(std::get<RoundedBox>(drawn[1]).fill, rgb(0x38CEEC));
    // At 0% the filled part is an empty rectangle and only the track is drawn, so no dot shows
    // before there is progress.
    EXPECT_EQ(flatten({ProgressBar{Rect{266, 231, 580, 8}, 0, palette::content, Rect{}}}).size(), 1u);

    // A status icon: a circle bordered max(1, d / 16) and its glyph 0.56 d, centred, stroke 2.8.
    const auto icon = flatten({StatusIcon{Rect{266, 141, 40, 40}, palette::content, palette::success_fill,
                                          palette::success, GlyphKind::check}});
    ASSERT_EQ(icon.size(), 2u);
    const auto& circle = std::get<RoundedBox>(icon[0]);
    EXPECT_TRUE(circle.ellipse);
    // 40 / 16 is 2.5 and truncates to 2.
    EXPECT_EQ(circle.border_width, 2);
    EXPECT_EQ(circle.fill, rgb(0x0E2E22));
    EXPECT_EQ(circle.border, rgb(0x54D696));
    const auto& glyph = std::get<Glyph>(icon[1]);
    EXPECT_DOUBLE_EQ(glyph.size, 22.4);
    // The glyph is 0.56 * 40 = 22.4 wide, which leaves 17.6 of the circle's width, half of it on
    // each side: 8.8.
    EXPECT_DOUBLE_EQ(glyph.x, 266 + 8.8);
    EXPECT_DOUBLE_EQ(glyph.stroke, 2.8);
    EXPECT_EQ(glyph.colour, rgb(0x54D696));
    // At a diameter of 16 the division gives exactly 1; for smaller circles it would give 0, and
    // the minimum keeps the border visible.
    EXPECT_EQ(std::get<RoundedBox>(flatten({StatusIcon{Rect{0, 0, 16, 16}, {}, {}, {}, GlyphKind::cross}})[0]).border_width,
              1);

    // Check indicators: checked, checked and disabled, unchecked and hovered.
    struct Case {
        CheckIndicator indicator;
        Colour fill, border;
        // Empty means that no mark is drawn, so this also decides whether one or two parts are
        // expected.
        std::optional<Colour> mark;
    };
    // The flags after the rectangle are checked, enabled and hovered. A checked box that is
    // disabled keeps its mark, in the dim colour, so the choice can still be read.
    const Case cases[] = {
        {{Rect{0, 0, 20, 20}, true, true, false, {}}, rgb(0x38CEEC), rgb(0x38CEEC), rgb(0x04141C)},
        {{Rect{0, 0, 20, 20}, true, false, false, {}}, rgb(0x212C3C), rgb(0x212C3C), rgb(0x5C6A7E)},
        {{Rect{0, 0, 20, 20}, false, true, true, {}}, rgb(0x070A0F), rgb(0x384A62), std::nullopt},
        {{Rect{0, 0, 20, 20}, false, true, false, {}}, rgb(0x070A0F), rgb(0x212C3C), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parts = flatten({c.indicator});
        // This has to be fatal, because parts[1] is read below whenever a mark is expected.
        ASSERT_EQ(parts.size(), c.mark ? 2u : 1u);
        EXPECT_EQ(std::get<RoundedBox>(parts[0]).fill, c.fill);
        EXPECT_EQ(std::get<RoundedBox>(parts[0]).border, c.border);
        EXPECT_EQ(std::get<RoundedBox>(parts[0]).radius, 4);
        if (c.mark) {
            EXPECT_EQ(std::get<Glyph>(parts[1]).colour, *c.mark);
            EXPECT_DOUBLE_EQ(std::get<Glyph>(parts[1]).stroke, 3.0);
        }
    }
}

// All positions derive from the card's rectangle at (266, 211). The indicator sits 12 right and 14
// down. The texts start 12 after its right edge, at 278 + 20 + 12 = 310, and end 12 before the
// card's, so they are 580 - 44 - 12 = 524 wide. The title starts 12 down, the description 36 down.
TEST(Flatten, PlacesTheCardsIndicatorTitleAndDescription) {
    const ControlState state{true, false, false, false};
    const Card card{ControlId::windows_card, Rect{266, 211, 580, 76}, u"Windows installation",
                    u"Install Tessavon for this Windows PC.", true, true, state, palette::content,
                    card_look(true, state, palette::content)};
    const auto parts = flatten({card});
    std::vector<Rect> rects;
    for (const PaintItem& part : parts) {
        // Boxes and texts go into one list in drawing order: card, indicator, title, description.
        // The check mark is a Glyph, matches neither branch and is left out.
        if (const auto* box = std::get_if<RoundedBox>(&part)) rects.push_back(box->rect);
        if (const auto* text = std::get_if<TextRun>(&part)) rects.push_back(text->rect);
    }
    const std::vector<Rect> expected = {Rect{266, 211, 580, 76}, Rect{278, 225, 20, 20}, Rect{310, 223, 524, 22},
                                        Rect{310, 247, 524, 36}};
    EXPECT_EQ(rects, expected);
}

TEST(GlyphShape, HoldsTheStrokesOfEachKind) {
    const GlyphShape check = glyph_shape(GlyphKind::check);
    ASSERT_EQ(check.lines.size(), 1u);
    EXPECT_EQ(check.lines[0].points, (std::vector<std::pair<double, double>>{{5, 12.5}, {10, 17.5}, {19, 7}}));
    const GlyphShape warning = glyph_shape(GlyphKind::warning);
    ASSERT_EQ(warning.lines.size(), 2u);
    EXPECT_TRUE(warning.lines[0].closed);
    // Three points are enough for the triangle because the line is closed. Its base corners lie
    // 9.5 to either side of the tip at x = 12.
    EXPECT_EQ(warning.lines[0].points, (std::vector<std::pair<double, double>>{{12, 3}, {2.5, 20}, {21.5, 20}}));
    ASSERT_EQ(warning.circles.size(), 1u);
    EXPECT_TRUE(warning.circles[0].filled);
    const GlyphShape information = glyph_shape(GlyphKind::information);
    ASSERT_EQ(information.circles.size(), 2u);
    EXPECT_DOUBLE_EQ(information.circles[0].radius, 9.5);
    EXPECT_FALSE(information.circles[0].filled);
    EXPECT_EQ(glyph_shape(GlyphKind::cross).lines.size(), 2u);
}

// Adds nothing to WizardTest; it only gives the tests that examine a whole scene a suite name of
// their own.
class WizardSceneTest : public WizardTest {};

// The scene is taken afresh on each of the first three pages and checked against the same
// constants, so a header that varied with the page would fail on a later round.
TEST_F(WizardSceneTest, TheHeaderBandIsTheSameOnEveryPage) {
    Wizard& wizard = make(Platform::steamdeck);
    for (int page = 0; page < 3; ++page) {
        const Scene scene = wizard.scene();
        const auto gradients = items<Gradient>(scene);
        ASSERT_EQ(gradients.size(), 1u);
        EXPECT_EQ(gradients[0].rect, (Rect{0, 0, 880, 104}));
        EXPECT_EQ(gradients[0].from, rgb(0x04070C));
        EXPECT_EQ(gradients[0].to, rgb(0x0C1421));
        EXPECT_FALSE(gradients[0].horizontal);
        const auto stars = items<Stars>(scene);
        ASSERT_EQ(stars.size(), 1u);
        EXPECT_EQ(stars[0].stars, header_stars(880, 104));

        // The glows: three ellipses growing by 16, 9 and 4, the rim moved by (4, 5), the dark core; all clipped.
        std::vector<RoundedBox> ellipses;
        for (const RoundedBox& box : items<RoundedBox>(scene)) {
            // The width limit keeps out smaller round items, such as step and status icons. The
            // five large ellipses are at least 680 wide, the glows more.
            if (box.ellipse && box.rect.width >= 680) ellipses.push_back(box);
        }
        ASSERT_EQ(ellipses.size(), 5u);
        const int grow[] = {16, 9, 4};
        for (int i = 0; i < 3; ++i) {
            const int c = grow[i];
            // Growing by c moves the origin back by c and adds 2 * c to the size, so the centre
            // stays put: for 16 the ellipse is 712 wide and starts at (444, 64).
            EXPECT_EQ(ellipses[i].rect, (Rect{460 - c, 80 - c, 680 + 2 * c, 680 + 2 * c}));
            // The weight rises as the ellipses shrink: 63, 147 and 207 for growths of 16, 9 and 4.
            // The outermost glow is therefore closest to the header's lower colour and the light
            // fades outwards.
            EXPECT_EQ(ellipses[i].fill, blend(rgb(0x0C1421), rgb(0x0E2E3C), 255 - 12 * c));
            EXPECT_EQ(ellipses[i].border_width, 0);
        }
        EXPECT_EQ(ellipses[3].rect, (Rect{464, 85, 680, 680}));
        EXPECT_EQ(ellipses[3].fill, blend(rgb(0x22A2C0), rgb(0x0B0F16), 110));
        // The core comes last in the scene and is the size of the rim, so it covers the middle of
        // everything before it and leaves only the edges showing.
        EXPECT_EQ(ellipses[4].rect, (Rect{460, 80, 680, 680}));
        EXPECT_EQ(ellipses[4].fill, rgb(0x060A11));
        // The ellipses reach down to y = 760 and right past x = 1140, far outside the band, so
        // without this clip they would paint over the page below.
        const auto clips = items<PushClip>(scene);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].rect, (Rect{0, 0, 880, 104}));

        const auto runs = items<TextRun>(scene);
        const auto logo = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == u"TESSAVON"; });
        ASSERT_NE(logo, runs.end());
        EXPECT_EQ(logo->font, FontRole::display);
        EXPECT_EQ(logo->letter_spacing, 4);
        EXPECT_EQ(logo->rect, (Rect{28, 0, 400, 104}));
        EXPECT_EQ(logo->colour, rgb(0xECF2F8));
        const auto fills = items<FillRect>(scene);
        // The accent line takes y = 104 to 107, between the header band and the regions that start
        // at 107.
        EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const FillRect& f) {
            return f.rect == Rect{0, 104, 880, 3} && f.colour == rgb(0x38CEEC);
        }));
        // Moves on only between rounds, not after the last one. The macro ends this test if next
        // fails fatally; a plain call would only return from the helper and let the loop check the
        // wrong page.
        if (page < 2) {
            ASSERT_NO_FATAL_FAILURE(next(wizard));
        }
    }
}

TEST_F(WizardSceneTest, RegionsAreFilledWithTheirPaletteColours) {
    Wizard& wizard = make(Platform::steamdeck);
    const auto fills = items<FillRect>(wizard.scene());
    // The three regions fill the window below the accent line without gap or overlap: 232 + 648 =
    // 880 across, 107 + 479 = 586 down to the footer, and 586 + 74 = 660 to the bottom.
    const std::pair<Rect, Colour> regions[] = {{Rect{0, 107, 232, 479}, rgb(0x080B11)},
                                               {Rect{232, 107, 648, 479}, rgb(0x0B0F16)},
                                               {Rect{0, 586, 880, 74}, rgb(0x090C12)}};
    for (const auto& [rect, colour] : regions) {
        EXPECT_TRUE(std::any_of(fills.begin(), fills.end(),
                                [&](const FillRect& f) { return f.rect == rect && f.colour == colour; }));
    }
}

TEST_F(WizardSceneTest, TheStepListMarksEachStepByItsState) {
    Wizard& wizard = make(Platform::steamdeck);
    // Two steps forward make the third entry, index 2, the current one, with two completed before
    // it and two still to come.
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    const Scene scene = wizard.scene();
    const auto runs = items<TextRun>(scene);
    const std::pair<std::string, std::string> steps[] = {{"Version", "Windows or Steam Deck"},
                                                         {"Game disc", "Original disc image"},
                                                         {"Install location", "Destination options"},
                                                         {"Ready to install", "Review your choices"},
                                                         {"Installing", "Copy and verify"}};
    for (int i = 0; i < 5; ++i) {
        // Rows are 52 apart starting at 133. Title rectangles begin one pixel above their row's
        // circle, so the current step's title is at 236 and its circle at 237.
        const int y = 133 + 52 * i;
        const auto title = std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) {
            // The x position ties the match to the step list, where titles start 12 to the right
            // of a circle ending at 28 + 28 = 56. The same words elsewhere on the page do not
            // count.
            return utf8(r.text) == steps[i].first && r.rect.x == 68;
        });
        ASSERT_NE(title, runs.end()) << steps[i].first;
        EXPECT_EQ(title->rect.y, y - 1);
        EXPECT_EQ(title->colour, i < 2 ? palette::muted : i == 2 ? palette::text : palette::dim);
        EXPECT_NE(std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) { return utf8(r.text) == steps[i].second; }),
                  runs.end());
    }
    // Completed steps: a check on the completed-step fill; the current one: its number on the accent.
    const auto icons = items<StatusIcon>(scene);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [&](const StatusIcon& icon) {
            return icon.rect == Rect{28, 133 + 52 * i, 28, 28} && icon.fill == rgb(0x0E2E3C) &&
                   icon.accent == rgb(0x38CEEC) && icon.kind == GlyphKind::check;
        })) << i;
    }
    // The digit is matched by its rectangle too, which must be the whole circle of the third row:
    // 133 + 2 * 52 = 237.
    const auto current = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) {
        return r.text == u"3" && r.rect == Rect{28, 237, 28, 28};
    });
    ASSERT_NE(current, runs.end());
    EXPECT_EQ(current->colour, rgb(0x04141C));
    const auto later = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.text == u"5"; });
    ASSERT_NE(later, runs.end());
    EXPECT_EQ(later->colour, rgb(0x5C6A7E));
}

TEST_F(WizardSceneTest, EditFieldsCarryTheTextAndARevisionThatChangesOnlyWhenTheWizardChangesIt) {
    Wizard& wizard = make(Platform::steamdeck);
    ASSERT_NO_FATAL_FAILURE(next(wizard));
    // Builds a new scene on each call and returns a copy of its one edit field, so every use below
    // sees the wizard's current state while first keeps the starting one.
    auto field = [&] {
        const auto fields = items<EditField>(wizard.scene());
        EXPECT_EQ(fields.size(), 1u);
        return fields.front();
    };
    const EditField first = field();
    EXPECT_EQ(first.id, ControlId::disc_edit);
    EXPECT_EQ(utf8(first.text), demo_iso.string());
    EXPECT_EQ(first.frame, (Rect{266, 235, 464, 32}));
    EXPECT_EQ(first.colour, rgb(0xECF2F8));
    EXPECT_EQ(first.background, rgb(0x070A0F));
    EXPECT_EQ(first.max_length, 32767u);
    EXPECT_FALSE(first.focused);
    // Typing changes the text but not the revision (the view already has it).
    wizard.set_edit_text(ControlId::disc_edit, u"/typed.iso");
    EXPECT_EQ(field().text, u"/typed.iso");
    EXPECT_EQ(field().revision, first.revision);
    // A browse result is the wizard's own change.
    wizard.activate(ControlId::browse_disc);
    ASSERT_TRUE(wizard.take_browse_request().has_value());
    wizard.browse_result(ControlId::browse_disc, demo_iso);
    EXPECT_EQ(utf8(field().text), demo_iso.string());
    // The text is back to what first holds, so comparing texts would show no change. Only the
    // revision tells the view that the typed path must be replaced, and it need only differ, not
    // grow.
    EXPECT_NE(field().revision, first.revision);
    wizard.set_focus(ControlId::disc_edit);
    EXPECT_TRUE(field().focused);
}

}  // namespace
}  // namespace tessavon::setup
