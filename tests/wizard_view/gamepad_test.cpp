// The wizard's window driven by gamepad buttons alone, as in Steam Deck Game Mode: the real window loop in this
// process, the buttons given as SDL controller events, the installation scripted.
#include <SDL.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/scoped_variable.h"
#include "wizard/sdl/wizard_window.h"
#include "wizard/wizard_fixture.h"
#include "wizard_view/window_session.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tessavon::setup {
namespace {

using namespace std::chrono_literals;
using testing_support::Screenshot;

// The window's run, with what the display libraries keep until exit (the session bus, modules they unload) not
// counted as leaks in a sanitizer build; the painting code is leak-checked by the painter tests.
int run_window(Wizard& wizard) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const int code = sdl_view::run_wizard_window(wizard);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return code;
}

bool on_page(const Screenshot& shot, int page) { return shot.has(33, 147 + 52 * page, palette::accent); }
bool shaded(const Screenshot& shot) {
    const testing_support::Pixel behind = shot.at(20, 645);
    return behind.r < palette::footer.r && behind.g < palette::footer.g && behind.b < palette::footer.b;
}

void press(SDL_GameControllerButton button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&event);
    std::this_thread::sleep_for(150ms);
}

class GamepadTest : public testing_support::WizardTest {
protected:
    testing_support::XvfbServer display_;
};

TEST_F(GamepadTest, TheGamepadAloneLeadsThroughEveryPageAndAnswersTheCancelQuestion) {
    InstallOptions options;
    options.platform = Platform::steamdeck;
    options.iso_path = demo_iso;
    options.destination = scratch / "Tessavon";
    Wizard wizard(options, services());
    std::future<int> exit_code = std::async(std::launch::async, [&wizard] { return run_window(wizard); });

    testing_support::WindowCamera camera(std::filesystem::path(TESSAVON_BINARY_DIR) / "wizard-screenshots" /
                                         "TheGamepadAloneLeadsThroughEveryPage");
    ASSERT_TRUE(camera.find([&] { return exit_code.wait_for(0ms) == std::future_status::ready; }));
    camera.wait_for("version", [](const Screenshot& s) { return on_page(s, 0) && !shaded(s); });
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // from the checked card down to Next
    Screenshot focused = camera.shot("version-focus");
    EXPECT_TRUE(focused.has(599, 623, palette::on_accent)) << "the focus ring shows on Next";
    for (int page = 1; page <= 4; ++page) {
        press(SDL_CONTROLLER_BUTTON_A);
        camera.wait_for("page-" + std::to_string(page),
                        [page](const Screenshot& s) { return on_page(s, page) && !shaded(s); });
    }

    // B while installing asks; B again answers No, and the installation goes on.
    press(SDL_CONTROLLER_BUTTON_B);
    camera.wait_for("cancel-question", [](const Screenshot& s) { return shaded(s); });
    press(SDL_CONTROLLER_BUTTON_B);
    camera.wait_for("installing", [](const Screenshot& s) { return on_page(s, 4) && !shaded(s); });
    script.play(testing_support::ScriptedInstall::Status{50, u"Install game resources: /archive/a.a"});
    script.play(testing_support::ScriptedInstall::Succeed{Json{{"seconds", 2.0}}});
    camera.wait_for("ready", [](const Screenshot& s) { return s.has(272, 161, palette::success_fill); });
    press(SDL_CONTROLLER_BUTTON_A);  // Finish
    ASSERT_EQ(exit_code.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(exit_code.get(), 0);
    EXPECT_TRUE(wizard.succeeded());
    EXPECT_FALSE(wizard.cancel_requested());
}

// Bright pixels (text) in a rectangle of the window.
int text_pixels(const Screenshot& shot, Rect rect) {
    int count = 0;
    for (int y = rect.y; y < rect.bottom(); ++y) {
        for (int x = rect.x; x < rect.right(); ++x) {
            const testing_support::Pixel p = shot.at(x, y);
            if (p.r + p.g + p.b > 3 * 120) ++count;
        }
    }
    return count;
}

// In the browser the View button shows and hides the hidden folders: home holds only ".saves", listed second
// (after the parent) once shown.
TEST_F(GamepadTest, TheViewButtonShowsHiddenFoldersInTheBrowser) {
    std::filesystem::create_directories(scratch / "home" / ".saves");
    testing_support::ScopedVariable home{"HOME", (scratch / "home").c_str()};
    InstallOptions options;
    options.platform = Platform::steamdeck;
    options.destination = scratch / "Tessavon";
    Wizard wizard(options, services());
    std::future<int> exit_code = std::async(std::launch::async, [&wizard] { return run_window(wizard); });
    testing_support::WindowCamera camera(std::filesystem::path(TESSAVON_BINARY_DIR) / "wizard-screenshots" /
                                         "TheViewButtonShowsHiddenFolders");
    ASSERT_TRUE(camera.find([&] { return exit_code.wait_for(0ms) == std::future_status::ready; }));
    camera.wait_for("version", [](const Screenshot& s) { return on_page(s, 0) && !shaded(s); });
    press(SDL_CONTROLLER_BUTTON_START);  // Next
    camera.wait_for("disc", [](const Screenshot& s) { return on_page(s, 1) && !shaded(s); });
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);  // Next -> Back
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);  // Back -> Browse...
    press(SDL_CONTROLLER_BUTTON_A);
    const Rect second_row{262, 160, 300, 24};
    Screenshot plain = camera.wait_for("browser", [](const Screenshot& s) { return shaded(s); });
    EXPECT_EQ(text_pixels(plain, second_row), 0) << "only the parent is listed";
    press(SDL_CONTROLLER_BUTTON_BACK);
    Screenshot shown = camera.wait_for("browser-hidden-shown", [&](const Screenshot& s) { return text_pixels(s, second_row) > 30; });
    EXPECT_GT(text_pixels(shown, second_row), 30) << ".saves/ is listed";
    press(SDL_CONTROLLER_BUTTON_BACK);
    Screenshot hidden = camera.wait_for("browser-hidden-again", [&](const Screenshot& s) { return text_pixels(s, second_row) == 0; });
    EXPECT_EQ(text_pixels(hidden, second_row), 0);
    press(SDL_CONTROLLER_BUTTON_B);  // leaves the browser
    camera.wait_for("disc-again", [](const Screenshot& s) { return on_page(s, 1) && !shaded(s); });
    press(SDL_CONTROLLER_BUTTON_B);  // Cancel closes the wizard
    ASSERT_EQ(exit_code.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(exit_code.get(), 0);
}

}  // namespace
}  // namespace tessavon::setup
