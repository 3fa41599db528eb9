// The repair offered by the wizard: leaving the location page for a folder that holds an installation of the
// chosen version checks it off the window's thread, and an installation whose files no longer match leads to
// the repair's review, a repairing installation and an end page that says where the changed files went.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/sha256.h"
#include "install/installation_check.h"
#include "wizard/wizard_texts.h"
#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// The intact contents of the two installed files. write_installation derives sizes and hashes from
// them (11 and 10 bytes), so a test breaks the match by writing other text, and mends it by
// writing the same constant again.
constexpr const char* runtime = "the runtime";
constexpr const char* picture = "BM picture";

// A Windows installation as setup writes it: one program file, one data file, both manifests.
void write_installation(const fs::path& folder) {
    // Writes the file and builds its manifest entry from the same string, so size and hash match
    // by construction. `file` is the place on disk, while `path` is the name recorded in the
    // manifest; the two differ for data files.
    auto record = [](const fs::path& file, const std::string& path, const std::string& content) {
        write_file(file, content);
        return Json{{"path", path}, {"bytes", content.size()}, {"sha256", sha256_hex(as_bytes(content))}};
    };
    Json metadata = {{"format", 1},
                     {"product", "TessavonNative"},
                     {"version", "0.1.0"},
                     {"platform", "windows"},
                     {"source", Json::object()},
                     {"files", Json::array({record(folder / "tessavon.exe", "tessavon.exe", runtime)})},
                     {"shortcuts", Json::array()}};
    write_file(folder / "installation.json", to_json_text(metadata));
    // Asset paths are relative to the data folder, not to the installation: "textures/a.bmp" here
    // stands for data/textures/a.bmp, which is the form the wizard's rows show.
    Json manifest = {{"format", 1},
                     {"layout_version", 2},
                     {"game", "SLUS_990.77"},
                     {"source", Json::object()},
                     {"assets", Json::array({record(folder / "data/textures/a.bmp", "textures/a.bmp", picture)})},
                     {"deferred", Json::array()}};
    write_file(folder / "data/manifest.json", to_json_text(manifest));
}

class WizardRepairTest : public WizardTest {
protected:
    // The wizard on the location page of `folder`, with the real check of installations after `before_check`.
    Wizard& at_location(const fs::path& folder) {
        WizardServices s = services();
        // The hook is looked up when a check runs, not when the wizard is built, so a test can
        // swap before_check between two checks of the same wizard. The lambda holds the fixture's
        // `this`, and the unqualified call inside it is the real check.
        s.check_installation = [this](const fs::path& checked, Platform platform, const Report& report) {
            if (before_check) before_check(report);
            return check_installation(checked, platform, report);
        };
        InstallOptions options;
        options.platform = Platform::windows;
        options.iso_path = demo_iso;
        options.destination = folder;
        // Replaces any earlier wizard, so references returned by previous calls end here. The
        // returned reference lasts until wizard_ is reset or emplaced again.
        wizard_.emplace(options, s);
        next(*wizard_);
        next(*wizard_);
        return *wizard_;
    }

    // Handles the check's messages until it has ended.
    void wait_for_check(Wizard& wizard) {
        // The deadline turns a check that never ends into a failed assertion instead of an endless
        // loop. The wait is cut into slices of 100 ms so that the deadline is looked at even when
        // no message arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (wizard.checking() && std::chrono::steady_clock::now() < deadline) {
            wizard.wait_for_install_event(std::chrono::milliseconds(100));
            wizard.handle_install_events();
        }
        // A fatal assertion leaves just this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(wizard.checking());
    }

    // An absent row becomes the text "(no row)", so one string comparison covers both a row's
    // value and its absence, without dereferencing an empty optional.
    std::string row(const Wizard& wizard, const std::string& label) {
        const std::optional<TextRun> value = row_value(wizard.scene(), label);
        return value ? utf8(value->text) : "(no row)";
    }

    // Runs on the check's thread, ahead of the real check; empty means no hook. Set it while no
    // check is running, since nothing guards it against use from both threads.
    std::function<void(const Report&)> before_check;
    fs::path folder = scratch / "Tessavon";
};

TEST_F(WizardRepairTest, AnInstallationThatNoLongerMatchesIsOfferedItsRepairAndAnIntactOneIsNot) {
    // `changed` and `missing` are the expected row texts and are compared just for cases with
    // `repair` set; the others leave them empty.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool repair;
        std::string changed;
        std::string missing;
    };
    const Case cases[] = {
        {"intact", [](const fs::path&) {}, false, "", ""},
        {"a data file changed", [](const fs::path& f) { write_file(f / "data/textures/a.bmp", "BM pictures"); }, true,
         "1 file: data/textures/a.bmp", "None"},
        {"the program deleted", [](const fs::path& f) { fs::remove(f / "tessavon.exe"); }, true, "None",
         "1 file: tessavon.exe"},
        {"the other version's installation",
         [](const fs::path& f) {
             // The installation is marked as belonging to another platform than the chosen
             // windows, and its program is deleted too. A check that ignored the platform would
             // therefore find a missing file and offer a repair.
             Json metadata = read_json_file(f / "installation.json");
             metadata["platform"] = "steamdeck";
             write_file(f / "installation.json", to_json_text(metadata));
             fs::remove(f / "tessavon.exe");
         },
         false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a fresh folder, because the previous case may have deleted the program or
        // rewritten a manifest.
        fs::remove_all(folder);
        write_installation(folder);
        c.change(folder);
        Wizard& wizard = at_location(folder);
        wizard.advance();
        ASSERT_NO_FATAL_FAILURE(wait_for_check(wizard));
        // The streamed text is evaluated when the assertion fails, which is when the message
        // exists, so the dereference is valid.
        ASSERT_FALSE(wizard.message().has_value()) << utf8(wizard.message()->text);
        ASSERT_EQ(wizard.page(), Wizard::page_review);
        EXPECT_EQ(wizard.repairing(), c.repair);
        EXPECT_EQ(utf8(wizard.title()), c.repair ? "Ready to repair" : "Ready to install");
        EXPECT_EQ(utf8(wizard.primary_caption()), c.repair ? "Repair" : "Install");
        if (c.repair) {
            EXPECT_EQ(utf8(wizard.subtitle()),
                      "Some files that setup installed in this folder were changed or are missing.");
            EXPECT_EQ(row(wizard, "Changed files"), c.changed);
            EXPECT_EQ(row(wizard, "Missing files"), c.missing);
            EXPECT_EQ(row(wizard, "Destination"), utf8(path_display_text(folder)));
        } else {
            EXPECT_EQ(row(wizard, "Changed files"), "(no row)");
        }

        wizard.advance();
        ASSERT_EQ(wizard.page(), Wizard::page_installing);
        EXPECT_EQ(utf8(wizard.title()), c.repair ? "Repairing Tessavon" : "Installing Tessavon");
        script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}}});
        ASSERT_NO_FATAL_FAILURE(finish());
        // Checks what the installer was handed, not just what the window says: the repair choice
        // has to travel from the check's result into the install options.
        EXPECT_EQ(script.received_.repair, c.repair);
        EXPECT_EQ(utf8(wizard.title()), c.repair ? "Repair complete" : "Installation complete");
        wizard_.reset();
    }
}

TEST_F(WizardRepairTest, WhileTheFolderIsCheckedThePageWaitsShowsHowFarItGotAndCancelStillCloses) {
    write_installation(folder);
    // If an assertion leaves the test early, destroying the promise also makes the shared state
    // ready, so the waiting check is released and cannot block the wizard's end.
    std::promise<void> go;
    // Shared because std::function needs a copyable callable, and a lambda holding a plain
    // std::future is not copyable.
    std::shared_future<void> gate = go.get_future().share();
    before_check = [gate](const Report& report) {
        // Reports 42 and then blocks, which holds the check at a known point: the page can be
        // examined at 42% without racing against its end. This works because the check has its own
        // thread; on the test's thread the wait would never return.
        report.callback(u"Check the installed game", 42);
        gate.wait();
    };
    Wizard& wizard = at_location(folder);
    wizard.advance();
    ASSERT_TRUE(wizard.checking());
    ASSERT_TRUE(wizard.wait_for_install_event(std::chrono::seconds(10)));
    wizard.handle_install_events();
    EXPECT_EQ(wizard.page(), Wizard::page_location);
    EXPECT_EQ(row(wizard, "Installed game"), "Checking the installed files... 42%");
    for (ControlId id : {ControlId::primary, ControlId::back, ControlId::destination_edit, ControlId::browse_folder,
                         ControlId::start_menu_card})
        EXPECT_FALSE(wizard.enabled(id)) << static_cast<int>(id);
    EXPECT_TRUE(wizard.enabled(ControlId::cancel));
    EXPECT_EQ(wizard.focus(), ControlId::cancel);
    // The edit has to be ignored, or the page would show another folder than the one being
    // checked.
    const std::u16string shown = wizard.edit_text(ControlId::destination_edit);
    wizard.set_edit_text(ControlId::destination_edit, u"/elsewhere");
    EXPECT_EQ(wizard.edit_text(ControlId::destination_edit), shown);
    // Both calls must do nothing while the check runs: neither a second check nor a change of
    // page.
    wizard.advance();
    wizard.back();
    EXPECT_EQ(wizard.page(), Wizard::page_location);

    go.set_value();
    ASSERT_NO_FATAL_FAILURE(wait_for_check(wizard));
    EXPECT_EQ(wizard.page(), Wizard::page_review);
    EXPECT_EQ(wizard.check_progress(), 100);

    // Cancel during a check closes at once; the wizard stops the check when it goes.
    wizard.back();
    // This hook ends through the cancel flag alone. If the wizard did not raise it, the check
    // would spin for ever and the test would hang.
    before_check = [](const Report& report) {
        while (!report.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    wizard.advance();
    ASSERT_TRUE(wizard.checking());
    wizard.activate(ControlId::cancel);
    EXPECT_TRUE(wizard.closed());
    EXPECT_EQ(wizard.exit_code(), 0);
    // Destroys the wizard inside the test, while its check may still be looping, so stopping the
    // check is exercised here and not left to the fixture's teardown.
    wizard_.reset();
}

TEST_F(WizardRepairTest, ACheckThatFailsIsShownOnTheLocationPageAndBackFromTheRepairChecksAgain) {
    write_installation(folder);
    // Cut-off JSON makes the check fail with an error, which is a different outcome from finding
    // changed files: a message appears and no repair is offered.
    write_file(folder / "installation.json", "{\"format\": 1,");
    Wizard& wizard = at_location(folder);
    wizard.advance();
    ASSERT_NO_FATAL_FAILURE(wait_for_check(wizard));
    ASSERT_TRUE(wizard.message().has_value());
    EXPECT_NE(utf8(wizard.message()->text).find("parse error"), std::string::npos) << utf8(wizard.message()->text);
    wizard.activate(ControlId::message_ok);
    EXPECT_EQ(wizard.page(), Wizard::page_location);
    EXPECT_TRUE(wizard.enabled(ControlId::primary));

    fs::remove_all(folder);
    write_installation(folder);
    write_file(folder / "data/textures/a.bmp", "changed");
    wizard.advance();
    ASSERT_NO_FATAL_FAILURE(wait_for_check(wizard));
    ASSERT_TRUE(wizard.repairing());
    wizard.back();
    // Going back discards the check's result. With the file restored, the next advance must read
    // the folder again; a remembered result would still offer the repair.
    EXPECT_FALSE(wizard.repairing());
    write_file(folder / "data/textures/a.bmp", picture);  // the player mended it
    wizard.advance();
    ASSERT_NO_FATAL_FAILURE(wait_for_check(wizard));
    EXPECT_EQ(wizard.page(), Wizard::page_review);
    EXPECT_FALSE(wizard.repairing());
    EXPECT_EQ(utf8(wizard.primary_caption()), "Install");
}

TEST_F(WizardRepairTest, TheEndOfARepairSaysWhereTheChangedFilesWentAndKeepsTheLaunchCardBelowTheRows) {
    struct Case {
        const char* name;
        // Plays the scripted end of the installation; called once the installing page is reached.
        std::function<void()> end;
        std::string title;
        std::string subtitle;
        std::string moved;
    };
    // Just a name for the scripted result; the folder is never created. The row is expected to
    // show its last part, not the whole path.
    const fs::path kept = folder / "setup-repair-20270102T233000Z";
    const Case cases[] = {
        {"two files moved",
         [&] {
             script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()},
                                                       {"repaired", {"data/textures/a.bmp", "tessavon.exe"}},
                                                       {"repair_folder", path_to_utf8(kept)}}});
         },
         "Repair complete", "Tessavon was repaired and verified.", "2 files moved to setup-repair-20270102T233000Z"},
        {"only missing files",
         [&] {
             // An empty list still yields a row, "None", whereas the failed and cancelled ends
             // have no row at all.
             script.play(ScriptedInstall::Succeed{Json{{"warnings", Json::array()}, {"repaired", Json::array()}}});
         },
         "Repair complete", "Tessavon was repaired and verified.", "None"},
        {"failed", [&] { script.play(ScriptedInstall::Fail{"Missing disc resource: /archive/x.a"}); }, "Repair failed",
         "Your installation was left as it was.", "(no row)"},
        {"cancelled",
         [&] {
             // The cancel has to be confirmed before it counts. What is played afterwards is a
             // progress status, not an end, so the end page must come from the cancellation.
             wizard_->cancel();
             wizard_->activate(ControlId::message_yes);
             script.play(ScriptedInstall::Status{5, u"Install game resources: /archive/x.a"});
         },
         "Repair cancelled", "You can run setup again at any time.", "(no row)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        write_installation(folder);
        // Makes the check offer a repair in all four cases. The end page's count comes from the
        // scripted result instead, which is why it can say 2 files although one was changed here.
        write_file(folder / "tessavon.exe", "patched");
        Wizard& wizard = at_location(folder);
        wizard.advance();
        ASSERT_NO_FATAL_FAILURE(wait_for_check(wizard));
        wizard.advance();
        ASSERT_EQ(wizard.page(), Wizard::page_installing);
        c.end();
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_EQ(utf8(wizard.title()), c.title);
        EXPECT_EQ(utf8(wizard.subtitle()), c.subtitle);
        EXPECT_EQ(row(wizard, "Changed files"), c.moved);
        if (wizard.succeeded()) {
            const Scene scene = wizard.scene();
            // The box is recognised by its top left corner. Zero means it was not found, and the
            // assertion below stops there before the comparisons lose their meaning.
            int box_bottom = 0;
            for (const RoundedBox& box : items<RoundedBox>(scene))
                if (box.rect.x == 266 && box.rect.y == 211) box_bottom = box.rect.bottom();
            ASSERT_GT(box_bottom, 0);
            EXPECT_GT(row_value(scene, "Changed files")->rect.y, 281);
            EXPECT_LT(row_value(scene, "Changed files")->rect.bottom(), box_bottom);
            // Without this flag a scene lacking the launch card would pass, as the loop would
            // compare nothing.
            bool card_found = false;
            for (const ControlArea& area : scene.controls) {
                if (area.id != ControlId::launch_card) continue;
                card_found = true;
                // The card must start at least 16 below the box: with a bottom edge of 400, y has
                // to be 416 or more.
                EXPECT_GE(area.rect.y, box_bottom + 16);
            }
            EXPECT_TRUE(card_found);
        }
        wizard_.reset();
    }
}

}  // namespace
}  // namespace tessavon::setup
