// The detached start of the installed game, with real scripts: it runs in its folder, in a session of its own,
// with nothing of setup's open, and a program that cannot run fails with the system's reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "core/error.h"
#include "platform/program_launch.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

TEST(ProgramLaunch, TheGameRunsInItsFolderInASessionOfItsOwnWithNothingOfSetupsOpen) {
    ScratchFolder scratch;
    const fs::path folder = scratch / "Tessavon game";
    // The script writes to started.tmp and renames it only when complete. The test polls for
    // started.txt, so it can't read a half-written report.
    put_file(folder / "launch.sh",
             "#!/bin/sh\n"
             "{ pwd; ps -o sid= -p $$ | tr -d ' '; readlink /proc/$$/fd/0; for fd in /proc/$$/fd/*; do readlink $fd; done; } > started.tmp\n"
             "mv started.tmp started.txt\n");
    ASSERT_EQ(::chmod((folder / "launch.sh").c_str(), 0755), 0);
    // A descriptor setup forgot to mark close-on-exec must not reach the game.
    put_file(scratch / "setup's own file", "x");
    // Opened without O_CLOEXEC and kept open across the launch, so the descriptor would survive an
    // exec unless launch_program keeps it from the child.
    const int forgotten = ::open((scratch / "setup's own file").c_str(), O_RDONLY);
    ASSERT_GE(forgotten, 0);
    platform::launch_program(folder / "launch.sh", folder);
    ::close(forgotten);
    // The launch hands back nothing to wait on, so the test looks for the report every 20 ms. The
    // ten seconds only bound a failing run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(folder / "started.txt") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(folder / "started.txt"));
    // Lines are read in the order the script prints them: folder, session id, target of descriptor
    // 0, then one target per open descriptor.
    std::istringstream lines(file_text(folder / "started.txt"));
    std::string working, session, input, open_file;
    std::getline(lines, working);
    std::getline(lines, session);
    std::getline(lines, input);
    EXPECT_EQ(working, folder.string());
    // The script strips the blanks ps pads the id with. Otherwise the two texts would differ even
    // for the same session.
    EXPECT_NE(session, std::to_string(::getsid(0)));
    EXPECT_EQ(input, "/dev/null");
    while (std::getline(lines, open_file)) EXPECT_EQ(open_file.find("setup's own file"), std::string::npos);
}

TEST(ProgramLaunch, AProgramThatCannotRunFailsWithTheSystemsReason) {
    ScratchFolder scratch;
    put_file(scratch / "not-runnable.sh", "#!/bin/sh\n");
    // Mode 0644 has no execute bit for anyone, so the start is refused even when the tests run as
    // root.
    ASSERT_EQ(::chmod((scratch / "not-runnable.sh").c_str(), 0644), 0);
    struct Case {
        fs::path program;
        std::string reason;
    };
    const Case cases[] = {{scratch / "missing.sh", "No such file or directory"},
                          {scratch / "not-runnable.sh", "Permission denied"}};
    for (const Case& c : cases) {
        try {
            platform::launch_program(c.program, scratch.path());
            // ADD_FAILURE records the failure without throwing, so the next case still runs.
            ADD_FAILURE() << "started " << c.program;
        } catch (const SetupError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot start " + c.program.string() + ": " + c.reason);
        }
    }
}

}  // namespace
}  // namespace tessavon::setup
