// The window's size and scale as a person sees them: filling a Steam Deck's screen without a window manager, in
// Game Mode and under a kiosk manager, and following Xft.dpi on a desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scratch_folder.h"
#include "wizard/paint.h"
#include "wizard/sdl/frame_renderer.h"
#include "wizard/sdl/window_layout.h"
#include "wizard/wizard.h"
#include "wizard_view/window_session.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sdl_view::WindowLayout;
using testing_support::Pixel;
using testing_support::Screenshot;

// A window manager on the test's display, ready once it has announced itself on the root window.
class WindowManager {
public:
    // Needs a running display, since the manager connects to the current DISPLAY. The shell splits
    // the command into its words, and exec replaces the shell, so process_ is the manager itself
    // and not a shell around it.
    explicit WindowManager(const std::string& command) {
        process_ = std::make_unique<platform::ChildProcess>(
            "/bin/sh", std::vector<std::string>{"sh", "-c", "exec " + command + " >/dev/null 2>&1"},
            fs::temp_directory_path());
        // Asks every 50 ms for at most 20 s. xprop prints "window id" only once the property is
        // set; before that it reports that there is none. Running out of time records a failure,
        // but the test goes on.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            testing_support::ChildRun check =
                testing_support::run_tool("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            if (check.output.find("window id") != std::string::npos) return;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << command << " did not start";
    }

private:
    std::unique_ptr<platform::ChildProcess> process_;
};

// Turns a layout point into a window pixel: scaled first, then moved by the layout's offset. At
// 192 DPI without an offset, (33, 147) is read at (66, 294).
Pixel at(const Screenshot& shot, const WindowLayout& layout, int x, int y) {
    return shot.at(layout.x + scale_layout(x, layout.dpi), layout.y + scale_layout(y, layout.dpi));
}

// The size is part of the condition because a window manager may resize the window after it
// appears; until then the wait goes on. The point is the first step's marker, the one on_step
// reads at 96 DPI.
bool version_page(const Screenshot& shot, int width, int height, const WindowLayout& layout) {
    return shot.width == width && shot.height == height && at(shot, layout, 33, 147) == palette::accent;
}

// Rows holding text-coloured pixels in a band of layout columns: the ink height of a line of text.
int ink_rows(const Screenshot& shot, const WindowLayout& layout, Rect band) {
    int first = -1;
    int last = -1;
    const int x0 = layout.x + scale_layout(band.x, layout.dpi);
    const int x1 = layout.x + scale_layout(band.right(), layout.dpi);
    const int y0 = layout.y + scale_layout(band.y, layout.dpi);
    const int y1 = layout.y + scale_layout(band.bottom(), layout.dpi);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (shot.has(x, y, palette::text)) {
                // The first row with ink is kept while the last one moves down. One pixel is
                // enough for a row, so the rest of it is skipped.
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    // Both end rows count: ink from row 130 to row 147 is 18 rows. Empty rows between them are
    // included, and a band without ink gives 0.
    return first < 0 ? 0 : last - first + 1;
}

constexpr Rect title_band{266, 120, 580, 50};  // "Choose a version"

TEST(WindowScaleTest, TheWindowFillsTheScreenOrFollowsXftDpi) {
    struct Case {
        const char* name;
        const char* screen;
        const char* window_manager;  // none when empty
        const char* xft_dpi;         // none when empty
        const char* current_desktop;
        int width;  // the window's size
        int height;
    };
    // The second case alone does not fill its screen: Xft.dpi 192 is twice 96, so the 880 x 660
    // layout becomes a window of 1760 x 1320. The other three must cover all of 1280 x 800, each
    // for a different reason.
    const Case cases[] = {
        {"deck-no-window-manager", "1280x800", "", "", nullptr, 1280, 800},
        {"desktop-xft-192", "3840x2160", "openbox --sm-disable", "192", nullptr, 1760, 1320},
        {"game-mode", "1280x800", "openbox --sm-disable", "", "gamescope", 1280, 800},
        {"kiosk", "1280x800", "matchbox-window-manager -use_titlebar no", "", nullptr, 1280, 800},
    };
    testing_support::ScratchFolder scratch;
    testing_support::ScopedVariable home{"HOME", scratch.path().c_str()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no manager or resource carries over. The order matters:
        // display, manager, resources, then setup, each needing what came before; the objects are
        // destroyed in reverse.
        testing_support::XvfbServer display(c.screen);
        std::optional<WindowManager> manager;
        if (*c.window_manager != '\0') manager.emplace(c.window_manager);
        // The resource is loaded into the server before setup starts, so it is already there when
        // setup looks for its scale.
        if (*c.xft_dpi != '\0') {
            testing_support::put_file(scratch / "resources", std::string("Xft.dpi:\t") + c.xft_dpi + "\n");
            testing_support::run_tool("/usr/bin/xrdb", {"-nocpp", "-merge", (scratch / "resources").string()});
        }
        // Both variables are set in every case, so that a test run inside a Steam Deck session
        // does not turn the other cases into Game Mode.
        testing_support::ScopedVariable desktop{"XDG_CURRENT_DESKTOP", c.current_desktop};
        testing_support::ScopedVariable steam_deck{"SteamDeck", nullptr};
        testing_support::SetupWindow window({}, scratch.path(),
                                            fs::path(TESSAVON_BINARY_DIR) / "wizard-screenshots" / "WindowScale" / c.name);
        // The desktop case states its layout outright: scale 2 from the window's corner. For 1280
        // x 800 the fit gives 116 DPI at (108, 1).
        const WindowLayout layout = c.width == 1760 ? WindowLayout{192, 0, 0} : sdl_view::fit_layout(c.width, c.height);
        Screenshot shot = window.wait_for(
            "version", [&](const Screenshot& s) { return version_page(s, c.width, c.height, layout); });
        // wait_for returns a screenshot even after a time-out, so a wrong size ends the test here,
        // before pixels are read at places that do not fit it.
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);

        // The accent rule under the header, rows 104 to 106 of the layout, ends where the layout does.
        const int rule_top = layout.y + scale_layout(104, layout.dpi);
        // The last pixel row of layout row 106 is the one before row 107 begins. At 192 DPI the
        // rule runs from 208 to 213.
        const int rule_bottom = layout.y + scale_layout(107, layout.dpi) - 1;
        // The left edge, the middle and 879, the last of the layout's 880 columns.
        for (int x : {layout.x, layout.x + scale_layout(440, layout.dpi), layout.x + scale_layout(879, layout.dpi)}) {
            EXPECT_TRUE(shot.has(x, rule_top, palette::accent)) << x << ", " << rule_top;
            EXPECT_TRUE(shot.has(x, rule_bottom, palette::accent)) << x << ", " << rule_bottom;
        }
        // Beside and below the layout: the background.
        if (layout.x > 0) {
            // Looks just left of the layout and at the window's last column, at four heights from
            // top to bottom. A layout that starts at x 0 has no margin to test.
            for (int y : {0, rule_top, c.height / 2, c.height - 1}) {
                EXPECT_TRUE(shot.has(layout.x - 1, y, palette::content)) << y;
                EXPECT_TRUE(shot.has(c.width - 1, y, palette::content)) << y;
            }
        }
        // The title's text is as much larger as the layout.
        const int ink = ink_rows(shot, layout, title_band);
        // The reference for the text's size: the same first page painted in this process at 96
        // DPI, where layout coordinates are pixels.
        sdl_view::OffscreenFrame plain;
        InstallOptions options;
        Wizard wizard(options);
        plain.render(wizard.scene().items);
        int plain_ink = 0;
        {
            int first = -1;
            int last = -1;
            // Counts as ink_rows does, but on the frame's own pixels, without scale or offset.
            for (int y = title_band.y; y < title_band.bottom(); ++y) {
                for (int x = title_band.x; x < title_band.right(); ++x) {
                    if (plain.pixel(x, y) == palette::text) {
                        if (first < 0) first = y;
                        last = y;
                        break;
                    }
                }
            }
            plain_ink = first < 0 ? 0 : last - first + 1;
        }
        // Keeps the division away from zero and the measure fine enough: with 16 rows, one row
        // more or less in the window changes the ratio by about 0.06, half of what is allowed
        // below.
        ASSERT_GT(plain_ink, 15);
        const double ratio = static_cast<double>(ink) / plain_ink;
        // 116 DPI is a scale of about 1.21, so ratios from about 1.09 to 1.33 pass, and text left
        // at its 96 DPI size, with a ratio of 1, fails.
        const double scale = layout.dpi / 96.0;
        EXPECT_GT(ratio, scale - 0.12) << ink << " rows against " << plain_ink;
        EXPECT_LT(ratio, scale + 0.12) << ink << " rows against " << plain_ink;
    }
}

}  // namespace
}  // namespace tessavon::setup
