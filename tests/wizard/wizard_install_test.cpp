// The demo disc installed through the wizard's own installation thread, to the end and cancelled on the way,
// with the real procedure, the real movie workers and the real folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "install/destination.h"
#include "install/movie_stage.h"
#include "install/perform_install.h"
#include "install/verification.h"
#include "support/tree_snapshot.h"
#include "wizard/wizard_texts.h"
#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

class WizardInstallTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        if (!fs::exists(setup_program)) GTEST_SKIP() << "tessavon-setup is not built";
        // The movie workers are the real setup; the free space of this machine is not what is tested here.
        set_movie_stage_setup({setup_program, 8});
        set_free_space_query([](const fs::path&) { return std::optional<std::uint64_t>(required_free_bytes); });
        package = read_file(demo_folder / "package.bin");
        recipe = read_json_file(demo_folder / "recipe.json");
    }
    void TearDown() override {
        WizardTest::TearDown();
        set_movie_stage_setup({});
        set_free_space_query({});
    }

    Wizard& make_real() {
        WizardServices s = default_wizard_services();
        const std::string digest = demo_elf_sha256;
        s.check_disc = [digest](const fs::path& iso) { Disc disc(iso, digest); };
        // Each status text the window is posted, in the short form it shows: the window takes them in batches
        // and shows only a batch's last one, so a phase that passes quickly may never be on screen.
        s.install = [this, digest](const InstallOptions& options, const Report& report) {
            Report noting = report;
            noting.callback = [this, forward = report.callback](const std::u16string& text, int value) {
                {
                    std::lock_guard lock(posted_mutex);
                    posted_lines.insert(utf8(status_message(text)));
                }
                if (forward) forward(text, value);
            };
            return perform_install(options, noting, package, digest);
        };
        InstallOptions options;
        options.platform = Platform::steamdeck;
        options.iso_path = demo_iso;
        options.destination = destination;
        wizard_.emplace(options, s);
        return *wizard_;
    }

    // The window's loop: handles messages as they come and notes what the user saw after each batch.
    void run_until_finished(const std::function<void()>& after_each_batch = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!wizard_->finished() && std::chrono::steady_clock::now() < deadline) {
            wizard_->wait_for_install_event(std::chrono::milliseconds(200));
            if (!wizard_->handle_install_events()) continue;
            seen_lines.insert(utf8(wizard_->status_line()));
            seen_progress.push_back(wizard_->progress());
            if (after_each_batch) after_each_batch();
        }
        ASSERT_TRUE(wizard_->finished());
    }

    Bytes package;
    Json recipe;
    fs::path destination = scratch / "Steamdeck";
    // No Steam library or menu of this machine's user is touched.
    ScopedVariable home{"HOME", (scratch / "home").string().c_str()};
    std::set<std::string> seen_lines;
    std::vector<int> seen_progress;
    std::mutex posted_mutex;
    std::set<std::string> posted_lines;
};

TEST_F(WizardInstallTest, TheDemoDiscInstallsThroughTheWizardToAVerifiedPortableFolder) {
    Wizard& wizard = make_real();
    ASSERT_NO_FATAL_FAILURE(start_install(wizard));
    ASSERT_NO_FATAL_FAILURE(run_until_finished());

    ASSERT_TRUE(wizard.succeeded()) << utf8(wizard.error_text());
    // This host's own pages: on Linux the game is installed on this device.
    EXPECT_EQ(utf8(wizard.title()), this_host == Host::windows ? "Portable folder ready" : "Tessavon is ready");
    EXPECT_EQ(wizard.progress(), 100);
    EXPECT_EQ(wizard.result().at("assets"), recipe.at("assets").size());
    EXPECT_EQ(wizard.result().at("destination"), destination.string());
    EXPECT_EQ(wizard.result().at("platform"), "steamdeck");
    EXPECT_EQ(verify_installation(destination / "data", Report{}).at("assets"), recipe.at("assets").size());
    EXPECT_TRUE(fs::is_regular_file(destination / "launch.sh"));

    // What the user was shown on the way: the short texts of the procedure's phases, each line on screen one of
    // those posted, and a bar that never went back.
    for (const char* line : {"Installing game graphics, music and voice recordings...",
                             "Preparing original movies and audio...", "Verifying the installed game..."}) {
        EXPECT_TRUE(posted_lines.contains(line)) << line;
    }
    EXPECT_FALSE(seen_lines.empty());
    for (const std::string& line : seen_lines) EXPECT_TRUE(posted_lines.contains(line)) << line;
    EXPECT_TRUE(std::is_sorted(seen_progress.begin(), seen_progress.end()));
    const auto time = row_value(wizard.scene(), "Time taken");
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->text, format_elapsed(wizard.result().at("seconds").get<double>()));
    wizard.advance();
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 0);
}

TEST_F(WizardInstallTest, CancellingTheDemoInstallationLeavesTheFolderAsItWas) {
    put_file(destination / "saves/slot1.sav", "the player's own save\n");
    const TreeSnapshot before = snapshot_tree(destination);
    Wizard& wizard = make_real();
    ASSERT_NO_FATAL_FAILURE(start_install(wizard));
    bool asked = false;
    ASSERT_NO_FATAL_FAILURE(run_until_finished([&] {
        if (asked || wizard.progress() < 5) return;
        wizard.activate(ControlId::cancel);
        ASSERT_TRUE(wizard.message().has_value());
        wizard.activate(ControlId::message_yes);
        asked = true;
        EXPECT_EQ(utf8(wizard.status_line()), "Cancelling installation...");
    }));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(wizard.succeeded());
    EXPECT_EQ(utf8(wizard.title()), "Installation cancelled");
    EXPECT_EQ(utf8(wizard.error_text()), "Installation cancelled. Your existing installation is preserved.");
    EXPECT_EQ(snapshot_tree(destination), before) << describe(snapshot_tree(destination));
    wizard.activate(ControlId::primary);
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 1);
}

// The installation above removed again through the wizard's two uninstall pages, with the real uninstall.
TEST_F(WizardInstallTest, TheUninstallPagesRemoveTheDemoInstallationAndListWhatStayed) {
    Wizard& installer = make_real();
    ASSERT_NO_FATAL_FAILURE(start_install(installer));
    ASSERT_NO_FATAL_FAILURE(run_until_finished());
    ASSERT_TRUE(installer.succeeded()) << utf8(installer.error_text());
    wizard_.reset();
    put_file(destination / "data/saves/slot1.sav", "the player's own save\n");

    wizard_.emplace(InstallOptions{}, default_wizard_services(), destination);
    Wizard& wizard = *wizard_;
    EXPECT_EQ(utf8(wizard.title()), "Uninstall Tessavon");
    EXPECT_EQ(utf8(wizard.primary_caption()), "Uninstall");
    EXPECT_EQ(utf8(wizard.footer_text()), "Step 1 of 2");
    EXPECT_EQ(wizard.step_states(), (std::vector<StepState>{StepState::current, StepState::later}));
    EXPECT_FALSE(wizard.enabled(ControlId::back));
    const auto folder = row_value(wizard.scene(), "Folder");
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(utf8(folder->text), destination.string());
    for (const char* text : {"The game's files, shortcuts, Steam and menu entries",
                             "Saves, settings, files you added or changed"}) {
        EXPECT_TRUE(std::ranges::count(texts(wizard.scene()), std::string(text)) == 1) << text;
    }

    wizard.press(DialogKey::enter);
    EXPECT_EQ(wizard.page(), Wizard::page_installing);
    EXPECT_FALSE(wizard.enabled(ControlId::cancel));  // a removal runs to its end
    ASSERT_NO_FATAL_FAILURE(run_until_finished());
    ASSERT_TRUE(wizard.succeeded()) << utf8(wizard.error_text());
    EXPECT_EQ(utf8(wizard.title()), "Tessavon is uninstalled");
    EXPECT_EQ(wizard.step_states(), (std::vector<StepState>{StepState::complete, StepState::complete}));
    EXPECT_FALSE(wizard.has_control(ControlId::launch_card));
    const auto stayed = row_value(wizard.scene(), "Stayed");
    ASSERT_TRUE(stayed.has_value());
    EXPECT_EQ(utf8(stayed->text), "1 file: data/saves/slot1.sav");
    const auto removed = row_value(wizard.scene(), "Files removed");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(utf8(removed->text), std::to_string(wizard.result().at("removed_files").get<std::uint64_t>()));
    EXPECT_GT(wizard.result().at("removed_files").get<std::uint64_t>(), recipe.at("assets").size());
    EXPECT_FALSE(fs::exists(destination / "launch.sh"));
    EXPECT_FALSE(fs::exists(destination / "installation.json"));
    const Bytes save = read_file(destination / "data/saves/slot1.sav");
    EXPECT_EQ(std::string(save.begin(), save.end()), "the player's own save\n");
    wizard.advance();
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 0);
}

// Cancel closes the confirmation with nothing removed; a folder that is not an installation ends on the failure
// page with the uninstall's own message.
TEST_F(WizardInstallTest, TheUninstallConfirmationCancelsAndAFolderOfAnotherKindFails) {
    put_file(destination / "notes.txt", "not a game\n");
    const TreeSnapshot before = snapshot_tree(destination);
    struct Case {
        ControlId control;
        bool closed;
        const char* title;
        int exit_code;
    };
    for (const Case& c : {Case{ControlId::cancel, true, "Uninstall Tessavon", 0},
                          Case{ControlId::primary, false, "Uninstall failed", 1}}) {
        wizard_.reset();
        wizard_.emplace(InstallOptions{}, default_wizard_services(), destination);
        wizard_->activate(c.control);
        if (!c.closed) {
            ASSERT_NO_FATAL_FAILURE(run_until_finished());
        }
        EXPECT_EQ(wizard_->closed(), c.closed);
        EXPECT_EQ(utf8(wizard_->title()), c.title);
        EXPECT_EQ(wizard_->exit_code(), c.exit_code);
        if (!c.closed) {
            EXPECT_FALSE(utf8(wizard_->error_text()).empty());
            EXPECT_EQ(utf8(wizard_->footer_text()), "Uninstall stopped");
            EXPECT_EQ(wizard_->step_states(), (std::vector<StepState>{StepState::complete, StepState::failed}));
        }
        EXPECT_EQ(snapshot_tree(destination), before) << describe(snapshot_tree(destination));
    }
}

}  // namespace
}  // namespace tessavon::setup
