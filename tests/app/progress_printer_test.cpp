// The terminal's progress line: what it holds, how it fits the width, and when it dares an estimate.
#include "app/progress_printer.h"

#include <gtest/gtest.h>

namespace tessavon::setup {
namespace {

using std::chrono::seconds;

TEST(ProgressLine, HoldsPercentageBarTimesAndStatusCutToTheWidth) {
    struct Case {
        int progress;
        std::string status;
        seconds elapsed;
        std::optional<seconds> left;
        int columns;
        std::string line;
    };
    const Case cases[] = {
        {1, "Validate the original Tessavon disc", seconds(0), std::nullopt, 80,
         "  1% [--------------------] 0:00  Validate the original Tessavon disc"},
        {75, "Preparing movie: opening", seconds(83), seconds(250), 80,
         " 75% [###############-----] 1:23, about 4:10 left  Preparing movie: opening"},
        {100, "Done", seconds(3725), std::nullopt, 80, "100% [####################] 1:02:05  Done"},
        // Out-of-range values are drawn at the nearest end.
        {140, "", seconds(0), std::nullopt, 80, "100% [####################] 0:00  "},
        // Never as wide as the terminal, which would wrap it; a character is never cut in half.
        {50, "Install game resources: /archive/voice.a", seconds(9), std::nullopt, 40,
         " 50% [##########----------] 0:09  Insta"},
        {50, "Install: \xC3\xA9t\xC3\xA9", seconds(9), std::nullopt, 46,
         " 50% [##########----------] 0:09  Install: \xC3\xA9t"},
        {50, "status", seconds(9), std::nullopt, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_line(c.progress, c.status, c.elapsed, c.left, c.columns), c.line) << c.status;
    }
}

TEST(TimeLeft, EstimatesFromTheMovieStagesPaceOnceItHasRunAWhile) {
    TimeLeft left;
    left.observe(5, seconds(0));
    left.observe(70, seconds(20));
    EXPECT_EQ(left.estimate(seconds(40)), std::nullopt) << "before the movie stage";
    left.observe(75, seconds(30));
    left.observe(75, seconds(35));
    EXPECT_EQ(left.estimate(seconds(60)), std::nullopt) << "no movie finished yet";
    left.observe(77, seconds(36));
    EXPECT_EQ(left.estimate(seconds(38)), std::nullopt) << "too early to judge the pace";
    // 2 points in 10 s, 8 points to go.
    EXPECT_EQ(left.estimate(seconds(40)), seconds(40));
    left.observe(85, seconds(70));
    EXPECT_EQ(left.estimate(seconds(71)), std::nullopt) << "after the movie stage";
}

}  // namespace
}  // namespace tessavon::setup
