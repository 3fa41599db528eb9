// The wizard's rule-made texts: short status texts, elapsed time, free space in GB, shortcuts, phases.
#include "wizard/wizard_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace tessavon::setup {
namespace {

// Converting to UTF-8 lets the tables below hold plain std::string and keeps failure messages
// readable.
std::string utf8(const std::u16string& text) { return utf16_to_utf8(text); }

TEST(StatusMessage, ShortensKnownPrefixesAndPassesOtherTextsUnchanged) {
    struct Case {
        std::u16string sent;
        std::string shown;
    };
    // Whatever follows a known prefix is dropped, so the path in the first row and the movie name
    // in the fourth vanish from the shown text. Preparing and Prepared movie share one text. The
    // Steam Deck and Windows rows match no shortened prefix and come back as sent.
    const Case cases[] = {
        {u"Install game resources: /archive/sound/bgm.a", "Installing game graphics, music and voice recordings..."},
        {u"Install game resources:", "Installing game graphics, music and voice recordings..."},
        {u"Install game resource", "Install game resource"},  // no colon: not the prefix
        {u"Preparing movie: OPENING", "Preparing original movies and audio..."},
        {u"Prepared movie: OPENING", "Preparing original movies and audio..."},
        {u"Validate the original Tessavon disc", "Checking your disc..."},
        {u"Prepare the installation folder", "Preparing the installation folder..."},
        {u"Verify the installed game data", "Verifying the installed game..."},
        {u"Finish the verified installation", "Finishing installation..."},
        {u"Prepare the native Steam Deck runtime", "Prepare the native Steam Deck runtime"},
        {u"Install the native Windows executable", "Install the native Windows executable"},
        {u"Portable Steam Deck folder is ready", "Portable Steam Deck folder is ready"},
        {u"validate the original", "validate the original"},  // prefixes are compared exactly
        {u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(status_message(c.sent)), c.shown) << utf8(c.sent);
}

TEST(FormatElapsed, ShowsWholeMinutesAndTwoDigitSeconds) {
    // Fractions of a second are cut, not rounded: 59.999 stays at 59s instead of jumping to a
    // minute. Minutes never roll over into hours, so 3600 gives 60m 00s, and a negative time
    // counts as zero.
    const std::pair<double, std::string> cases[] = {
        {0, "0m 00s"},      {0.99, "0m 00s"},  {7, "0m 07s"},     {59.999, "0m 59s"}, {60, "1m 00s"},
        {125, "2m 05s"},    {125.9, "2m 05s"}, {187, "3m 07s"},   {3600, "60m 00s"},  {-3, "0m 00s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(utf8(format_elapsed(seconds)), text) << seconds;
}

TEST(GbText, TruncatesOneDecimalBelowHundredAndNoneFromHundredOn) {
    // A GB in these texts is 2^30 bytes. The cast before the shift keeps the products 64 bits
    // wide: 4096 * gib is 2^42, far beyond 32 bits.
    constexpr std::uint64_t gib = std::uint64_t(1) << 30;
    // 6442450944 is exactly 6 * 2^30. The pair around 100 * gib pins the change of format: one
    // byte less still shows 99.9, while 100 drops the decimal. From there the fraction is cut too,
    // so 150.9 shows as 150.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0.0 GB"},
        {6442450944ULL, "6.0 GB"},
        {5 * gib, "5.0 GB"},
        {6 * gib - 1, "5.9 GB"},  // tenths are truncated, never rounded up
        {gib + gib / 2, "1.5 GB"},
        {100 * gib - 1, "99.9 GB"},
        {100 * gib, "100 GB"},
        {150 * gib, "150 GB"},
        {150 * gib + gib * 9 / 10, "150 GB"},
        {4096 * gib, "4096 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8(gb_text(bytes)), text) << bytes;
}

TEST(ShortcutSummary, NamesTheChosenShortcutsAndNoneForTheDeck) {
    struct Case {
        Platform platform;
        bool start_menu;
        bool desktop;
        std::string summary;
    };
    // The last row sets both flags and still expects none, so the platform outranks the shortcut
    // flags.
    const Case cases[] = {
        {Platform::windows, true, true, "Start menu and desktop"}, {Platform::windows, true, false, "Start menu"},
        {Platform::windows, false, true, "Desktop"},               {Platform::windows, false, false, "None"},
        {Platform::steamdeck, true, true, "None (portable folder)"},
    };
    for (const Case& c : cases) {
        InstallOptions options;
        options.platform = c.platform;
        options.start_menu_shortcut = c.start_menu;
        options.desktop_shortcut = c.desktop;
        EXPECT_EQ(utf8(shortcut_summary(options)), c.summary);
    }
}

TEST(CompletedPhases, FollowTheProgressRanges) {
    // The pairs sit on both sides of each boundary: a phase is completed on reaching 3, 75 and 85.
    // Reaching 100 adds no further phase.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 0}, {3, 1}, {74, 1}, {75, 2}, {84, 2}, {85, 3}, {100, 3}};
    for (const auto& [progress, completed] : cases) EXPECT_EQ(completed_phases(progress), completed) << progress;
}

}  // namespace
}  // namespace tessavon::setup
