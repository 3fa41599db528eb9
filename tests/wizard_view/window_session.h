// The real tessavon-setup on a private Xvfb display, driven with xdotool and read back through screenshots.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/scoped_variable.h"
#include "wizard/palette.h"

namespace tessavon::setup::testing_support {

using namespace std::chrono_literals;

struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Pixel&) const = default;
    bool operator==(const Colour& colour) const { return r == colour.r && g == colour.g && b == colour.b; }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& pixel) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", pixel.r, pixel.g, pixel.b);
    return out << text;
}

// A screenshot of the window, in window pixels.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::filesystem::path file;  // the PNG kept for a person to look at

    Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool has(int x, int y, Colour colour) const { return at(x, y) == colour; }
};

// Reads a binary PPM ("P6") as ImageMagick writes it.
inline Screenshot read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    Screenshot shot;
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    if (!in) return {};
    return shot;
}

// The step marker of a step (0 = the first), filled with the accent while it is the current one.
inline bool on_step(const Screenshot& shot, int step) {
    return shot.has(33, 147 + 52 * step, palette::accent);
}

// A review or end page row's dot (7 x 7 at x 282, 8 below the row's top) in its colour.
inline bool row_dot(const Screenshot& shot, int row_y, Colour colour) {
    return shot.has(285, row_y + 11, colour);
}

inline ChildRun run_tool(const std::string& program, const std::vector<std::string>& arguments) {
    return run_child(program, arguments, std::filesystem::temp_directory_path());
}

// A screenshot by ImageMagick's import. It once waited for ever on a server that had nothing left to do (3840 x 2160
// under a window manager, one run in many): a run that takes over 30 s is stopped and made again, so that such a
// hang costs a retry, or fails the test, instead of holding up the whole suite.
inline void photograph(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"/usr/bin/import"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (int attempt = 0; attempt < 3; ++attempt) {
        platform::ChildProcess child("/usr/bin/import", arguments, std::filesystem::temp_directory_path());
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (child.wait_for_exit(50ms)) return;
            child.collect_output(output, 1 << 20);
        }
        child.kill();
        child.wait_for_exit();
    }
    ADD_FAILURE() << "import did not take a screenshot in three tries of 30 s";
}

// An Xvfb server of our own on the first free display, the DISPLAY of this process while it lives. Without a
// window manager the setup window fills the screen, so a screen of the layout's own size shows it at 96 DPI.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "880x660") {
        // Xvfb picks a free display itself and writes its number to standard output; its log goes away, so the
        // pipe carries nothing else.
        server_ = std::make_unique<platform::ChildProcess>(
            "/bin/sh",
            std::vector<std::string>{"sh", "-c",
                                     "exec /usr/bin/Xvfb -displayfd 1 -screen 0 " + screen +
                                         "x24 -nolisten tcp -noreset 2>/dev/null"},
            std::filesystem::temp_directory_path());
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (server_->wait_for_exit(20ms)) break;
            server_->collect_output(output, 4096);
        }
        if (output.empty() || output.find_first_not_of("0123456789\n") != std::string::npos ||
            output.find('\n') == std::string::npos) {
            ADD_FAILURE() << "Xvfb did not start: " << output;
            return;
        }
        display_ = ":" + output.substr(0, output.find('\n'));
        display_variable_ = std::make_unique<ScopedVariable>("DISPLAY", display_.c_str());
        wayland_variable_ = std::make_unique<ScopedVariable>("WAYLAND_DISPLAY", nullptr);
    }

    const std::string& display() const { return display_; }

private:
    std::unique_ptr<platform::ChildProcess> server_;
    std::string display_;
    std::unique_ptr<ScopedVariable> display_variable_;
    std::unique_ptr<ScopedVariable> wayland_variable_;
};

// A window found by its title, photographed into a folder of screenshots.
class WindowCamera {
public:
    explicit WindowCamera(std::filesystem::path shots) : shots_(std::move(shots)) {
        std::filesystem::remove_all(shots_);
        std::filesystem::create_directories(shots_);
    }

    // The waits are long since they end as soon as what they wait for holds, and a machine busy with other builds
    // can take tens of seconds to start and draw a window.
    // Looks for the setup window until it appears, `gone` says to stop, or the time is up.
    template <typename Gone>
    bool find(Gone gone, std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (window_.empty() && std::chrono::steady_clock::now() < deadline && !gone()) {
            ChildRun search = run_tool("/usr/bin/xdotool", {"search", "--name", "^Tessavon Setup$"});
            if (search.exit_code == 0) window_ = search.output.substr(0, search.output.find('\n'));
            if (window_.empty()) std::this_thread::sleep_for(50ms);
        }
        return !window_.empty();
    }

    // Takes a screenshot and keeps it as <number>-<name>.png.
    Screenshot shot(const std::string& name) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++shots_taken_);
        const std::filesystem::path png = shots_ / (number + name + ".png");
        const std::filesystem::path ppm = shots_ / "last.ppm";
        photograph({"-window", window_, png.string()});
        run_tool("/usr/bin/convert", {png.string(), "-depth", "8", ppm.string()});
        Screenshot screenshot = read_ppm(ppm);
        std::filesystem::remove(ppm);
        screenshot.file = png;
        return screenshot;
    }

    // Screenshots until `ready` holds (the last one is kept under `name`), at most `timeout`.
    template <typename Ready>
    Screenshot wait_for(const std::string& name, Ready ready, std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::filesystem::path probe = shots_ / "probe.ppm";
        for (;;) {
            photograph({"-window", window_, "-depth", "8", probe.string()});
            Screenshot screenshot = read_ppm(probe);
            if (screenshot.width > 0 && ready(screenshot)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "timed out waiting for " << name;
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        std::filesystem::remove(probe);
        return shot(name);
    }

protected:
    std::filesystem::path shots_;
    std::string window_;
    int shots_taken_ = 0;
};

// The setup program's window: started without a mode, found by its title, given keys and clicks.
class SetupWindow : public WindowCamera {
public:
    // `shots` is the folder for this run's screenshots; the program (setup, or a copy of it) starts in
    // `working_folder`, through `launcher` when given (a program and its arguments before setup's path, as
    // "setpriv --reuid=...").
    SetupWindow(const std::vector<std::string>& options, const std::filesystem::path& working_folder,
                std::filesystem::path shots, const std::vector<std::string>& launcher = {},
                const std::filesystem::path& setup = setup_program)
        : WindowCamera(std::move(shots)) {
        std::vector<std::string> arguments = launcher;
        arguments.push_back(setup.string());
        arguments.insert(arguments.end(), options.begin(), options.end());
        const std::filesystem::path program = launcher.empty() ? setup : std::filesystem::path(launcher[0]);
        {
            // In a sanitizer build the display libraries leave a few blocks of their own at exit (the session
            // bus, modules they unload); the window's run is judged by its exit code, so the child does not
            // count leaks. Our own painting code is leak-checked in-process by the painter tests.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            std::optional<ScopedVariable> no_leak_check;
            if (sanitizer != nullptr)
                no_leak_check.emplace("ASAN_OPTIONS", (std::string(sanitizer) + ":detect_leaks=0").c_str());
            program_ = std::make_unique<platform::ChildProcess>(program, arguments, working_folder);
        }
        find([this] {
            program_->collect_output(output_, 1 << 20);
            return program_->wait_for_exit(std::chrono::milliseconds(0));
        });
        if (window_.empty()) {
            ADD_FAILURE() << "no setup window appeared; setup said: " << output_;
            return;
        }
        // Keys go to the focused window; there is no window manager to give it the focus.
        run_tool("/usr/bin/xdotool", {"windowfocus", window_});
        std::this_thread::sleep_for(100ms);
        run_tool("/usr/bin/xdotool", {"mousemove", "0", "0"});
    }

    ~SetupWindow() {
        if (program_ && !program_->wait_for_exit(0ms)) program_->kill();
    }

    int process_id() const { return program_->id(); }

    // One key or chord as xdotool names it ("Tab", "shift+Tab", "Return", "ctrl+a").
    void key(const std::string& keys) {
        run_tool("/usr/bin/xdotool", {"key", "--clearmodifiers", keys});
        settle();
    }
    void type(const std::string& text) {
        run_tool("/usr/bin/xdotool", {"type", "--delay", "15", text});
        settle();
    }
    // A left click at window coordinates; `count` 2 is a double click.
    void click(int x, int y, int count = 1) {
        run_tool("/usr/bin/xdotool", {"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(30ms);
        run_tool("/usr/bin/xdotool", {"click", "--repeat", std::to_string(count), "--delay", "60", "1"});
        settle();
    }

    // The exit code once the program has ended by itself (at most `timeout`), or none.
    std::optional<std::uint32_t> exit_code(std::chrono::seconds timeout = 60s) {
        if (!program_->wait_for_exit(std::chrono::duration_cast<std::chrono::milliseconds>(timeout))) return std::nullopt;
        program_->collect_output(output_, 1 << 20);
        return program_->exit_code();
    }
    const std::string& output() const { return output_; }
    bool running() { return !program_->wait_for_exit(0ms); }

private:
    // Lets the window take the input in before the next action.
    void settle() { std::this_thread::sleep_for(120ms); }

    std::unique_ptr<platform::ChildProcess> program_;
    std::string output_;
};

}  // namespace tessavon::setup::testing_support
