// A wizard on the demo disc for the core's tests: the real disc check and destination rules, a clock the test
// moves, a free space the test chooses, and an installation the test either scripts step by step or runs for real.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "disc/disc.h"
#include "support/build_outputs.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "wizard/wizard.h"

namespace tessavon::setup::testing_support {

inline std::string utf8(const std::u16string& text) { return utf16_to_utf8(text); }

// The installation as a script the test plays one step at a time on the wizard's own installation thread.
// Each step reports through the wizard's Report exactly as perform_install does: `status` polls the cancel flag
// first (and so ends a cancelled installation), `notify` does not.
class ScriptedInstall {
public:
    struct Status {
        int value;
        std::u16string text;
        bool poll_cancel = true;
    };
    struct Succeed {
        Json result;
    };
    struct Fail {
        std::string message;
    };
    using Step = std::variant<Status, Succeed, Fail>;

    void play(Step step) {
        {
            std::lock_guard lock(mutex_);
            steps_.push_back(std::move(step));
        }
        ready_.notify_all();
    }

    Json run(const InstallOptions& options, const Report& report) {
        received_ = options;
        for (;;) {
            Step step;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !steps_.empty(); });
                step = std::move(steps_.front());
                steps_.pop_front();
            }
            if (auto* status = std::get_if<Status>(&step)) {
                if (status->poll_cancel) {
                    report.status(status->text, status->value);
                } else {
                    report.notify(status->text, status->value);
                }
            } else if (auto* success = std::get_if<Succeed>(&step)) {
                return success->result;
            } else {
                throw SetupError(std::get<Fail>(step).message);
            }
        }
    }

    // What the wizard handed to the installation (read after the installation ended).
    InstallOptions received_;

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Step> steps_;
};

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        demo_iso = demo_folder / "Tessavon.iso";
        demo_elf_sha256 = file_text(demo_folder / "elf_sha256.txt");
    }

    void TearDown() override { close(); }

    // Ends the wizard; a script still waiting would keep its installation thread alive, so it ends first.
    void close() {
        if (wizard_ && wizard_->page() == Wizard::page_installing && !wizard_->finished()) {
            script.play(ScriptedInstall::Fail{"The test ended"});
            finish();
        }
        wizard_.reset();
    }

    WizardServices services() {
        WizardServices s;
        s.find_default_iso = [this] { return default_iso; };
        const std::string digest = demo_elf_sha256;
        s.check_disc = [digest](const std::filesystem::path& iso) { Disc disc(iso, digest); };
        s.install = [this](const InstallOptions& options, const Report& report) { return script.run(options, report); };
        s.available_bytes = [this](const std::filesystem::path& path) {
            queried_paths.push_back(path);
            return available;
        };
        s.launch_game = [this](const std::filesystem::path& program, const std::filesystem::path& folder) {
            launches.push_back({program, folder});
            if (launch_fails) throw SetupError("The game could not start");
        };
        s.now = [this] { return clock_base + std::chrono::milliseconds(clock_ms.load()); };
        // The pages as a Windows host shows them, unless a test asks for another host.
        s.host = host;
        s.steam_found = [this] { return steam_found; };
        s.steam_running = [this] { return steam_running; };
        return s;
    }

    Wizard& make(InstallOptions options) {
        wizard_.emplace(std::move(options), services());
        return *wizard_;
    }

    Wizard& make(Platform platform) {
        InstallOptions options;
        options.platform = platform;
        options.iso_path = demo_iso;
        options.destination = scratch / "Tessavon";
        return make(options);
    }

    // Advances and expects the page to change (no message).
    void next(Wizard& wizard) {
        const int page = wizard.page();
        wizard.advance();
        ASSERT_FALSE(wizard.message().has_value()) << utf8(wizard.message()->text);
        ASSERT_EQ(wizard.page(), page + 1);
    }

    // From the current page to the running installation.
    void start_install(Wizard& wizard) {
        while (wizard.page() < Wizard::page_installing) ASSERT_NO_FATAL_FAILURE(next(wizard));
    }

    // Plays one step and handles the one message it sends.
    void step(ScriptedInstall::Step step) {
        script.play(std::move(step));
        ASSERT_TRUE(wizard_->wait_for_install_event(std::chrono::seconds(10)));
        EXPECT_TRUE(wizard_->handle_install_events());
    }

    // Handles messages until the installation has ended.
    void finish() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!wizard_->finished() && std::chrono::steady_clock::now() < deadline) {
            wizard_->wait_for_install_event(std::chrono::milliseconds(200));
            wizard_->handle_install_events();
        }
        ASSERT_TRUE(wizard_->finished());
    }

    // The paint items of one kind, in painting order.
    template <class Item>
    static std::vector<Item> items(const Scene& scene) {
        std::vector<Item> found;
        for (const PaintItem& item : scene.items) {
            if (const auto* wanted = std::get_if<Item>(&item)) found.push_back(*wanted);
        }
        return found;
    }

    static std::vector<std::string> texts(const Scene& scene) {
        std::vector<std::string> found;
        for (const TextRun& run : items<TextRun>(scene)) found.push_back(utf8(run.text));
        return found;
    }

    // The value text of the info row labelled `label` (the run just after it), or none.
    static std::optional<TextRun> row_value(const Scene& scene, const std::string& label) {
        const std::vector<TextRun> runs = items<TextRun>(scene);
        for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
            if (utf8(runs[i].text) == label && runs[i].rect.x == 298) return runs[i + 1];
        }
        return std::nullopt;
    }

    ScratchFolder scratch;
    // Known folders inside the scratch folder, so the Windows default destination is the same everywhere.
    ScopedVariable data_home{"XDG_DATA_HOME", (scratch / "data-home").c_str()};
    std::filesystem::path demo_iso;
    std::string demo_elf_sha256;
    std::filesystem::path default_iso;
    ScriptedInstall script;
    std::optional<std::uint64_t> available = std::uint64_t(200) << 30;
    std::vector<std::filesystem::path> queried_paths;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> launches;
    bool launch_fails = false;
    Host host = Host::windows;
    bool steam_found = false;
    bool steam_running = false;
    SteadyTime clock_base = std::chrono::steady_clock::now();
    std::atomic<long long> clock_ms{0};
    std::optional<Wizard> wizard_;
};

}  // namespace tessavon::setup::testing_support
