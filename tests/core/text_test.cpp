// Text conversions: exactly well-formed UTF-8 and UTF-16 pass, everything else fails with its message.
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/error_message.h"

namespace tessavon::setup {
namespace {

using testing_support::setup_error_message;

TEST(Utf8ToUtf16, WellFormedTextConvertsAtEveryLengthBoundary) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {std::string(1, '\0'), std::u16string(1, u'\0')},
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"Tessavon – ü 日本 😀", u"Tessavon – ü 日本 😀"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
        EXPECT_TRUE(is_valid_utf8(c.utf8)) << c.utf8;
    }
}

TEST(Utf8ToUtf16, IllFormedTextFails) {
    const std::string cases[] = {
        "\xC3\x28",          // lead byte, then no continuation
        "\x80",              // continuation without a lead byte
        "\xBF",              //
        "\xC0\x80",          // overlong NUL
        "\xC1\xBF",          // overlong
        "\xE0\x80\x80",      // overlong three-byte
        "\xE0\x9F\xBF",      // overlong three-byte, the last before U+0800
        "\xF0\x8F\xBF\xBF",  // overlong four-byte
        "\xED\xA0\x80",      // a high surrogate
        "\xED\xBF\xBF",      // a low surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // lead byte that never occurs
        "\xFE",              //
        "\xFF",              //
        "\xE2\x82",          // cut short
        "abc\xF0\x9F\x98",   // cut short at the end
        "\xE2\x28\xA1",      // bad second byte
        "\xE2\x82\x28",      // bad third byte
        "ok\xC3\xA9ok\xC3",  // good, then cut short
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(setup_error_message([&] { utf8_to_utf16(text); }), "Invalid UTF-8 text")
            << testing::PrintToString(text);
        EXPECT_FALSE(is_valid_utf8(text)) << testing::PrintToString(text);
    }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesFail) {
    const std::u16string cases[] = {
        std::u16string(1, char16_t(0xD800)),                         // a lone high surrogate
        std::u16string(1, char16_t(0xDFFF)),                         // a lone low surrogate
        std::u16string({char16_t(0xDC00), char16_t(0xD800)}),        // a pair in the wrong order
        std::u16string({u'a', char16_t(0xDBFF)}),                    // high surrogate at the end
        std::u16string({char16_t(0xD800), u'a', char16_t(0xDC00)}),  // split by a character
        std::u16string({char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
    };
    for (const std::u16string& text : cases) {
        EXPECT_EQ(setup_error_message([&] { utf16_to_utf8(text); }), "Invalid Windows path");
        EXPECT_EQ(setup_error_message([&] { utf16_to_path(text); }), "Invalid Windows path");
    }
    EXPECT_EQ(utf16_to_utf8(std::u16string({char16_t(0xD83D), char16_t(0xDE00)})), "\xF0\x9F\x98\x80");
}

TEST(PathToUtf8, APathIsTextOnlyWhenItsBytesAreUtf8) {
    EXPECT_EQ(path_to_utf8(std::filesystem::path("/games/Tessavon ü/data")), "/games/Tessavon ü/data");
    EXPECT_EQ(path_to_utf8(std::filesystem::path()), "");
    EXPECT_EQ(setup_error_message([] { path_to_utf8(std::filesystem::path("/games/caf\xE9")); }),
              "Invalid Windows path");

    EXPECT_EQ(utf8_to_path("media/movies/a.mp4"), std::filesystem::path("media/movies/a.mp4"));
    EXPECT_EQ(setup_error_message([] { utf8_to_path("caf\xE9"); }), "Invalid UTF-8 text");
    EXPECT_EQ(utf16_to_path(u"data/ü.bmp"), std::filesystem::path("data/ü.bmp"));
}

// Paths joined from texts written with "/" read with the system's separator: a backslash on Windows, "/" elsewhere.
TEST(DisplayPath, ShowsTheSystemsSeparatorBetweenComponents) {
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    struct Case {
        std::filesystem::path path;
        std::string shown;
    };
    const Case cases[] = {
        {utf8_to_path("games/Tessavon ü"), "games" + sep + "Tessavon ü"},
        {std::filesystem::path("base") / "data" / "media/movies" / "opening.aperture",
         "base" + sep + "data" + sep + "media" + sep + "movies" + sep + "opening.aperture"},
        {utf8_to_path("Programs/Tessavon/"), "Programs" + sep + "Tessavon" + sep},
        {std::filesystem::path("Tessavon.iso"), "Tessavon.iso"},
        {std::filesystem::path(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_path(c.path), c.shown) << c.path;
        EXPECT_EQ(path_in_message(c.path), c.shown) << c.path;
    }
#ifndef _WIN32
    EXPECT_EQ(setup_error_message([] { display_path(std::filesystem::path("/games/caf\xE9")); }),
              "Invalid Windows path");
#endif
}

TEST(PathInMessage, NamesEveryPathInAMessage) {
#ifndef _WIN32
    EXPECT_EQ(path_in_message(std::filesystem::path("/games/caf\xE9")), "/games/caf\xE9");  // the name's own bytes
#else
    // A lone surrogate of either kind reads as U+FFFD; a whole pair stays the character it is.
    const std::filesystem::path::string_type name = {L'a', wchar_t(0xD800), L'b', wchar_t(0xDC00),
                                                     wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xD83D)};
    EXPECT_EQ(path_in_message(std::filesystem::path(name)),
              "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
#endif
}

TEST(ReplaceInvalidUtf8, KeepsWellFormedTextAndMarksEveryStrayByte) {
    EXPECT_EQ(replace_invalid_utf8(""), "");
    EXPECT_EQ(replace_invalid_utf8("Tessavon – ü 😀"), "Tessavon – ü 😀");
    EXPECT_EQ(replace_invalid_utf8("caf\xE9!"), "caf\xEF\xBF\xBD!");
    EXPECT_EQ(replace_invalid_utf8("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // A character cut off at the end, as a length limit leaves it.
    EXPECT_EQ(replace_invalid_utf8("ab\xE6\x97"), "ab\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(is_valid_utf8(replace_invalid_utf8("\xED\xA0\x80\xC0\x80x")));
}

TEST(LowerCodeUnits, LowersAsciiLettersAndLeavesTheRest) {
    EXPECT_EQ(lower_code_units(u"Media/MOVIES/Intro.MP4"), u"media/movies/intro.mp4");
    EXPECT_EQ(lower_code_units(u"0-9_/."), u"0-9_/.");
}

}  // namespace
}  // namespace tessavon::setup
