// The window's fonts: the built-in face when fontconfig has nothing, and installed fonts for other scripts.
#include "wizard/sdl/font_set.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::sdl_view {
namespace {

constexpr std::array<FontRole, 6> roles = {FontRole::body,  FontRole::body_emphasis, FontRole::small,
                                           FontRole::large, FontRole::heading,       FontRole::display};

bool has_glyph(const FontSet& fonts, FontRole role, char32_t c) {
    return fonts.font(role)->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

TEST(FontSetTest, WithoutAnyInstalledFontEveryRoleDrawsWithTheBuiltInFace) {
    testing_support::ScratchFolder scratch;
    testing_support::put_file(scratch / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    testing_support::ScopedVariable config{"FONTCONFIG_FILE", (scratch / "fonts.conf").c_str()};
    ImFontAtlas atlas;
    FontSet fonts(atlas, 96, {U'\u00E9', U'\u0416', U'\u30B2'});
    for (FontRole role : roles) {
        for (char32_t c : {U'A', U'g', U'\u00E9', U'\u0416', U'\u2026'}) {
            EXPECT_TRUE(has_glyph(fonts, role, c)) << static_cast<int>(role) << ": U+" << std::hex << int(c);
        }
        // Nothing has the Japanese character here: the replacement character stands in, never a question mark.
        EXPECT_FALSE(has_glyph(fonts, role, U'\u30B2'));
        EXPECT_EQ(fonts.font(role)->FallbackChar, 0xFFFD);
    }
}

// fonts-noto-cjk or fonts-droid-fallback have these; the built-in face has none of them.
TEST(FontSetTest, CharactersTheBuiltInFaceLacksComeFromInstalledFonts) {
    const std::set<char32_t> characters = {U'\u30B2', U'\u30FC', U'\u30E0', U'\u6587', U'\uD55C', U'\u00E9', U'\uE000'};
    ImFontAtlas atlas;
    FontSet fonts(atlas, 96, characters);
    for (FontRole role : roles) {
        for (char32_t c : {U'\u30B2', U'\u30FC', U'\u30E0', U'\u6587', U'\uD55C', U'\u00E9'}) {
            EXPECT_TRUE(has_glyph(fonts, role, c)) << static_cast<int>(role) << ": U+" << std::hex << int(c);
        }
        EXPECT_FALSE(has_glyph(fonts, role, U'\uE000')) << "a private character no font has";
        // The Japanese glyphs are drawn as wide as their em square, not as narrow Latin stand-ins.
        const ImFontGlyph* wide = fonts.font(role)->FindGlyphNoFallback(0x30B2);
        const ImFontGlyph* latin = fonts.font(role)->FindGlyphNoFallback('e');
        ASSERT_NE(wide, nullptr);
        EXPECT_GT(wide->AdvanceX, 1.5f * latin->AdvanceX);
    }
}

TEST(FontSetTest, CollectsTheCharactersBeyondAsciiOfEveryText) {
    std::vector<PaintItem> items;
    items.push_back(TextRun{u"Disc image \u2026", Rect{}, FontRole::body, palette::text});
    EditField field;
    field.text = u"/home/deck/\u30B2\u30FC\u30E0/\U0001F3AE";
    items.push_back(field);
    Card card;
    card.title = u"Caf\u00E9";
    card.description = u"\u0416";
    items.push_back(card);
    std::set<char32_t> characters;
    EXPECT_TRUE(collect_characters(items, characters));
    EXPECT_EQ(characters, (std::set<char32_t>{U'\u2026', U'\u30B2', U'\u30FC', U'\u30E0', U'\U0001F3AE', U'\u00E9',
                                              U'\u0416'}));
    EXPECT_FALSE(collect_characters(items, characters)) << "nothing new the second time";
}

}  // namespace
}  // namespace tessavon::setup::sdl_view
