// Setup under a Wayland compositor that has no seat (no keyboard, no pointer: weston's headless backend): SDL
// would crash there, so setup stays off it and says there is no display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(NoSeatTest, UnderAWaylandCompositorWithoutASeatSetupSaysThereIsNoDisplay) {
    testing_support::ScratchFolder scratch;
    const fs::path runtime = scratch / "runtime";
    fs::create_directories(runtime);
    // Replacing the permissions leaves access to the owner alone, as the XDG rules demand of a
    // runtime folder.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // Set before weston starts, so that the child inherits it and puts its socket in the scratch
    // folder.
    testing_support::ScopedVariable runtime_dir{"XDG_RUNTIME_DIR", runtime.c_str()};
    testing_support::ScopedVariable no_x11{"DISPLAY", nullptr};
    // With exec the shell becomes weston, so the process held here is the compositor itself and
    // not a shell around it.
    platform::ChildProcess weston(
        "/bin/sh",
        {"sh", "-c", "exec weston --backend=headless-backend.so --socket=tessavon-test --idle-time=0 >/dev/null 2>&1"},
        scratch.path());
    // The wait ends when the socket appears, after 20 seconds, or at once if weston exits early.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(runtime / "tessavon-test") && std::chrono::steady_clock::now() < deadline &&
           !weston.wait_for_exit(0ms))
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(runtime / "tessavon-test")) << "weston did not start";
    testing_support::ScopedVariable wayland{"WAYLAND_DISPLAY", "tessavon-test"};

    const std::string message =
        "Cannot open the setup window: no display is available; run setup with --install to install without a window";
    // The cast gives the list one element type, which a bare nullptr beside string literals would
    // prevent. The null entry covers setup with no driver asked for.
    for (const char* driver : {static_cast<const char*>(nullptr), "wayland", "wayland,x11"}) {
        testing_support::ScopedVariable video_driver{"SDL_VIDEODRIVER", driver};
        testing_support::ChildRun run = testing_support::run_child(testing_support::setup_program, {}, scratch.path());
        EXPECT_EQ(run.exit_code, 1u) << (driver ? driver : "(no driver asked for)") << ": " << run.output;
        // Only the end of the output is compared, so lines printed earlier do not matter.
        EXPECT_TRUE(run.output.ends_with("Tessavon Setup: " + message + "\n")) << run.output;
    }
}

}  // namespace
}  // namespace tessavon::setup
