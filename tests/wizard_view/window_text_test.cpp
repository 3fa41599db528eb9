// The window's text and edit box as a person sees them: names in other scripts drawn, text without any
// installed font, and the edit box's border on all four edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/build_outputs.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "wizard/paint.h"
#include "wizard_view/window_session.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using testing_support::Pixel;
using testing_support::Screenshot;
using testing_support::SetupWindow;

constexpr int primary_x = 654;
constexpr int footer_y = 623;
constexpr Rect edit_text{276, 237, 444, 28};  // inside the disc page's edit box (266, 235, 464 x 32)

bool on_page(const Screenshot& shot, int page) { return shot.has(33, 147 + 52 * page, palette::accent); }

fs::path screenshots(const std::string& name) { return fs::path(TESSAVON_BINARY_DIR) / "wizard-screenshots" / name; }

int text_pixels(const Screenshot& shot, Rect rect) {
    int count = 0;
    for (int y = rect.y; y < rect.bottom(); ++y) {
        for (int x = rect.x; x < rect.right(); ++x) {
            const Pixel p = shot.at(x, y);
            if (p.r + p.g + p.b > 3 * 120) ++count;
        }
    }
    return count;
}

class WindowTextTest : public ::testing::Test {
protected:
    // The disc page with the disc image in a folder of the given name.
    Screenshot disc_page(const std::string& folder, const std::string& shots) {
        const fs::path disc = scratch_ / folder / "T.iso";
        fs::create_directories(disc.parent_path());
        fs::copy_file(testing_support::demo_folder / "Tessavon.iso", disc, fs::copy_options::overwrite_existing);
        SetupWindow window({"--iso", disc.string()}, scratch_.path(), screenshots(shots));
        window.wait_for("version", [](const Screenshot& s) { return on_page(s, 0); });
        window.click(primary_x, footer_y);
        return window.wait_for("disc", [](const Screenshot& s) { return on_page(s, 1); });
    }

    testing_support::ScratchFolder scratch_;
    testing_support::ScopedVariable home_{"HOME", scratch_.path().c_str()};
    testing_support::XvfbServer display_;
};

// The same path with question marks where the Japanese name is: a window that drew "?" would look the same.
TEST_F(WindowTextTest, AFolderNameInJapaneseIsDrawnNotAsQuestionMarks) {
    const Screenshot japanese = disc_page("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", "JapaneseFolderName");
    const Screenshot marks = disc_page("???", "QuestionMarkFolderName");
    int differing = 0;
    for (int y = edit_text.y; y < edit_text.bottom(); ++y) {
        for (int x = edit_text.x; x < edit_text.right(); ++x) differing += japanese.at(x, y) == marks.at(x, y) ? 0 : 1;
    }
    EXPECT_GT(differing, 100) << "the names look alike";
    // Three full-width characters (an em each) push the rest of the path further right than three "?".
    auto text_end = [](const Screenshot& shot) {
        for (int x = edit_text.right() - 1; x >= edit_text.x; --x) {
            if (text_pixels(shot, Rect{x, edit_text.y, 1, edit_text.height}) > 0) return x;
        }
        return 0;
    };
    EXPECT_GT(text_end(japanese), text_end(marks) + 15);
}

TEST_F(WindowTextTest, WithoutAnyInstalledFontTheWindowStillDrawsItsTexts) {
    testing_support::put_file(scratch_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    testing_support::ScopedVariable config{"FONTCONFIG_FILE", (scratch_ / "fonts.conf").c_str()};
    SetupWindow window({}, scratch_.path(), screenshots("WithoutAnyInstalledFont"));
    const Screenshot shot = window.wait_for("version", [](const Screenshot& s) { return on_page(s, 0); });
    EXPECT_GT(text_pixels(shot, Rect{266, 120, 580, 50}), 300) << "the title";
    EXPECT_GT(text_pixels(shot, Rect{630, 605, 50, 36}), 20) << "Next";
    EXPECT_GT(text_pixels(shot, Rect{20, 130, 200, 60}), 100) << "the first step";
}

// The border is 1 pixel inside (266, 235)-(730, 267); focused, it is the accent all round with rounded corners.
TEST_F(WindowTextTest, TheEditBoxHasItsBorderOnAllFourEdges) {
    const fs::path disc = scratch_ / "T.iso";
    fs::copy_file(testing_support::demo_folder / "Tessavon.iso", disc);
    SetupWindow window({"--iso", disc.string()}, scratch_.path(), screenshots("EditBoxBorder"));
    window.wait_for("version", [](const Screenshot& s) { return on_page(s, 0); });
    window.click(primary_x, footer_y);
    Screenshot idle = window.wait_for("disc", [](const Screenshot& s) { return on_page(s, 1); });
    const Pixel left = idle.at(266, 250);
    EXPECT_FALSE(left == palette::edit);
    for (auto [x, y] : {std::pair{400, 235}, {400, 266}, {729, 250}, {600, 235}, {600, 266}})
        EXPECT_EQ(idle.at(x, y), left) << x << ", " << y;

    window.click(700, 251);  // into the box, clear of the text
    Screenshot focused = window.wait_for("disc-focused", [](const Screenshot& s) { return s.has(266, 250, palette::accent); });
    for (auto [x, y] : {std::pair{400, 235}, {400, 266}, {266, 250}, {729, 250}, {280, 235}, {720, 266}})
        EXPECT_TRUE(focused.has(x, y, palette::accent)) << x << ", " << y;
    for (auto [x, y] : {std::pair{266, 235}, {729, 235}, {266, 266}, {729, 266}})
        EXPECT_FALSE(focused.has(x, y, palette::accent)) << "the rounded corner " << x << ", " << y;
    EXPECT_TRUE(focused.has(400, 237, palette::edit)) << "inside the border";
}

}  // namespace
}  // namespace tessavon::setup
