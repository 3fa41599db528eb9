// The real tessavon-setup.exe stopped the ways Windows stops a program: ended hard while its movie workers run
// (as "taskkill /F" does), and the console's Ctrl+C and Ctrl+Break events, which must cancel the installation.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "install/destination.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"
#include "support/windows_setup_process.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The test program shares its console with setup, so a Ctrl+C for the whole console reaches it too.
BOOL WINAPI keep_running(DWORD) {
    return TRUE;
}

class WindowsInterruptionTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        if (!testing_support::has_room_for_an_installation(scratch.path()))
            GTEST_SKIP() << testing_support::no_room_for_an_installation;
    }

    std::vector<std::u16string> install_options() const {
        return {u"--install",
                u"--iso",
                (demo_folder / "Tessavon.iso").u16string(),
                u"--destination",
                destination.u16string(),
                u"--platform",
                u"windows",
                u"--no-shortcuts",
                u"--report",
                report.u16string(),
                u"--progress"};
    }

    std::vector<std::string> narrow_install_options() const {
        std::vector<std::string> options;
        for (const std::u16string& option : install_options()) options.push_back(fs::path(option).string());
        return options;
    }

    ScratchFolder scratch;
    fs::path destination = scratch / "game";
    fs::path report = scratch / "report.json";
};

// The movie workers of a running setup, waited for until one runs.
std::vector<HANDLE> running_workers(const WindowsSetupProcess& setup, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<HANDLE> workers;
    while (workers.empty() && WaitForSingleObject(setup.handle(), 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < deadline) {
        workers = setup.children();
        if (workers.empty()) std::this_thread::sleep_for(2ms);
    }
    return workers;
}

TEST_F(WindowsInterruptionTest, ASetupEndedHardTakesItsRunningMovieWorkersWithIt) {
    WindowsSetupProcess setup(install_options());
    std::vector<HANDLE> workers = running_workers(setup, 300s);
    ASSERT_FALSE(workers.empty()) << "no movie worker was seen running:\n" << setup.output();
    ASSERT_TRUE(TerminateProcess(setup.handle(), 9));
    EXPECT_EQ(setup.finish(), 9u);
    for (HANDLE worker : workers) {
        EXPECT_EQ(WaitForSingleObject(worker, 2000), WAIT_OBJECT_0) << "a movie worker outlived setup";
        CloseHandle(worker);
    }
    // The user removes the stale lock; the next run puts back what the stopped one changed and finishes.
    fs::remove(destination / ".tessavon-setup.lock");
    const ChildRun again = run_child(setup_program, narrow_install_options(), scratch.path());
    EXPECT_EQ(again.exit_code, 0u) << file_text(report);
    const Json result = read_json_file(report);
    EXPECT_EQ(result.at("warnings"),
              Json::array({"Setup found an interrupted installation in this folder and put back what it had changed"}));
    EXPECT_EQ(result.at("converted_movies"), 4);
}

// A console of the test's own, which setup joins as it would join the console it was started from. (A program
// that Wine starts without a terminal has none it could send events to.)
void use_a_console_of_our_own() {
    static const bool made = [] {
        FreeConsole();
        AllocConsole();
        SetConsoleCtrlHandler(keep_running, TRUE);
        return true;
    }();
    (void)made;
}

struct ConsoleEventCase {
    const char* name;
    const char* at;  // the --progress text after which the event is sent
};

// Sends `event` after each case's text; setup must cancel, roll back and keep the user's file.
void expect_event_cancels(WindowsInterruptionTest& test, DWORD event, const std::vector<ConsoleEventCase>& cases) {
    put_file(test.destination / "notes.txt", "the user's own notes\n");
    const TreeSnapshot before = snapshot_tree(test.destination);
    for (const ConsoleEventCase& c : cases) {
        // Ctrl+C cannot be aimed at one process group, and a new group ignores it, so for it setup stays in
        // ours; Ctrl+Break is sent to setup's own group.
        WindowsSetupProcess setup(test.install_options(), event == CTRL_BREAK_EVENT ? CREATE_NEW_PROCESS_GROUP : 0);
        ASSERT_TRUE(setup.wait_for_output(c.at, 300s)) << c.name << "\n" << setup.output();
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(GenerateConsoleCtrlEvent(event, event == CTRL_BREAK_EVENT ? setup.id() : 0)) << c.name;
        EXPECT_EQ(setup.finish(), 1u) << c.name << "\n" << setup.output();
        // A close, logoff or shutdown of the console gives the same rollback about five seconds; the journal
        // finishes what it does not. What it takes here is printed, not checked.
        std::cout << "cancelled " << c.name << ": setup ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                         .count()
                  << " ms after the event\n";
        EXPECT_EQ(read_json_file(test.report).value("error", ""),
                  "Installation cancelled. Your existing installation is preserved.")
            << c.name;
        EXPECT_EQ(snapshot_tree(test.destination), before) << c.name << "\n"
                                                           << describe(snapshot_tree(test.destination));
        EXPECT_TRUE(setup.children().empty()) << c.name;
    }
}

TEST_F(WindowsInterruptionTest, CtrlCCancelsTheInstallationAndLeavesTheFolderAsItWas) {
    use_a_console_of_our_own();
    expect_event_cancels(*this, CTRL_C_EVENT,
                         {{"in the resource stage", "Install game resources: /archive/music/"},
                          {"in the movie stage", "Preparing movie: "}});
}

TEST_F(WindowsInterruptionTest, CtrlBreakCancelsTheInstallationAndLeavesTheFolderAsItWas) {
    use_a_console_of_our_own();
    // Wine cannot generate Ctrl+Break (the call fails); Windows can.
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) GTEST_SKIP() << "this system cannot send Ctrl+Break";
    expect_event_cancels(*this, CTRL_BREAK_EVENT,
                         {{"in the resource stage", "Install game resources: /archive/stream/"},
                          {"in the movie stage", "Preparing movie: "}});
}

}  // namespace
}  // namespace tessavon::setup
