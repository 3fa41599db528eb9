// Child processes: one output pipe, the null device as input, exit codes, killing, and no leaked descriptors.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "core/error.h"
#include "support/build_outputs.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing_support::test_child;

// Runs the helper program test_child with a behaviour word and a value, then checks what comes
// back: its text, its exit code, or what /proc shows of it. Tests that read output go through
// run_to_end, which drains the pipe until the child has exited, and ask for the exit code
// afterwards. Tests that need a living child let it sleep and end it by kill or by leaving the
// owner's scope. The scratch folder in the fixture outlives the ChildProcess locals of a test
// body, so a child's working folder is still there while it runs.
class ProcessTest : public ::testing::Test {
protected:
    // Runs the child to its end, collecting as the movie worker does.
    std::string run_to_end(ChildProcess& child, std::size_t limit = 65536) {
        // The wait is cut into slices so that the pipe is emptied while the child still runs. A
        // child that writes more than the pipe holds would otherwise block in its write and never
        // exit.
        std::string output;
        while (!child.wait_for_exit(100ms)) child.collect_output(output, limit);
        // Bytes written between the last collection and the exit are still in the pipe; a
        // short-lived child may deliver its whole output here.
        child.collect_output(output, limit);
        return output;
    }

    // The program's own path fills argv[0], so the child sees argc == 3, the form in which its
    // main takes a behaviour and a value.
    std::vector<std::string> child_arguments(const std::string& behaviour, const std::string& value) {
        return {test_child.string(), behaviour, value};
    }

    testing_support::ScratchFolder scratch_;
    // Initialised from scratch_, so it must stay declared after it.
    fs::path folder_ = scratch_.path();
};

TEST_F(ProcessTest, StandardOutputAndErrorArriveThroughOnePipe) {
    ChildProcess out(test_child, child_arguments("succeed", "to standard output"), folder_);
    EXPECT_EQ(run_to_end(out), "to standard output");
    EXPECT_EQ(out.exit_code(), 0u);

    ChildProcess error(test_child, child_arguments("fail", "to standard error"), folder_);
    EXPECT_EQ(run_to_end(error), "to standard error\n");
    EXPECT_EQ(error.exit_code(), 1u);
}

TEST_F(ProcessTest, ExitCodesAndSignalsAreReportedAsCodes) {
    struct Case {
        std::string behaviour;
        std::string value;
        std::uint32_t code;
    };
    for (const Case& c : {Case{"exit", "0", 0}, Case{"exit", "3", 3}, Case{"exit", "255", 255},
                          Case{"signal", "11", 128 + 11}, Case{"signal", "9", 128 + 9}}) {
        // A child ended by a signal is expected to report 128 plus the signal number: 139 for
        // signal 11 and 137 for signal 9.
        ChildProcess child(test_child, child_arguments(c.behaviour, c.value), folder_);
        run_to_end(child);
        EXPECT_EQ(child.exit_code(), c.code) << c.behaviour << " " << c.value;
    }
}

TEST_F(ProcessTest, InputIsTheNullDeviceAndTheChildStartsInItsFolder) {
    ChildProcess input(test_child, child_arguments("input", "-"), folder_);
    EXPECT_EQ(run_to_end(input), "end");

    ChildProcess cwd(test_child, child_arguments("cwd", "-"), folder_);
    // The child prints the path as the system resolves it, so the expected side is made canonical
    // too.
    EXPECT_EQ(fs::path(run_to_end(cwd)), fs::canonical(folder_));
}

TEST_F(ProcessTest, ArgumentsReachTheChildUnchanged) {
    // Seven entries match the child's --convert-movie form, where argv[5] is the behaviour
    // ("arguments") and argv[6] the value. Dropping the empty string would leave six and bring the
    // usage message instead.
    std::vector<std::string> arguments = {test_child.string(),   "--convert-movie", "a b", "",
                                          "quote \" and back\\", "arguments",       "ä/ü"};
    ChildProcess child(test_child, arguments, folder_);
    EXPECT_EQ(run_to_end(child), "[--convert-movie][a b][][quote \" and back\\][arguments][ä/ü]");
}

TEST_F(ProcessTest, OutputBeyondTheLimitIsReadAndDropped) {
    ChildProcess child(test_child, child_arguments("flood", "300000"), folder_);
    std::string output = run_to_end(child, 65536);
    ASSERT_EQ(output.size(), 65536u);
    // The child wrote digit i % 10 at offset i. A stride of 4099 samples 16 offsets with changing
    // digits ('0', '9', '8' and so on), so lost or shifted bytes show up.
    for (std::size_t i = 0; i < output.size(); i += 4099) ASSERT_EQ(output[i], '0' + static_cast<char>(i % 10));
    EXPECT_EQ(child.exit_code(), 1u);  // it was never left blocked on a full pipe
}

TEST_F(ProcessTest, KillEndsARunningChild) {
    ChildProcess child(test_child, child_arguments("sleep", "30"), folder_);
    EXPECT_FALSE(child.wait_for_exit(50ms));
    auto start = std::chrono::steady_clock::now();
    child.kill();
    child.wait_for_exit();
    // Far below the child's 30 second sleep, so a kill without effect fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(child.exit_code(), 128u + 9u);
}

TEST_F(ProcessTest, DestroyingTheOwnerEndsAndReapsTheChild) {
    fs::path proc;
    {
        ChildProcess child(test_child, child_arguments("sleep", "30"), folder_);
        proc = fs::path("/proc") / std::to_string(child.id());
        ASSERT_TRUE(fs::exists(proc));
    }
    // A killed child that nobody waited for would keep its /proc entry as a zombie, so the missing
    // entry shows that the destructor also reaped it.
    EXPECT_FALSE(fs::exists(proc));
}

// The descriptors of a running child, as the system lists them: number to target.
std::map<int, std::string> descriptors_of(int id) {
    std::map<int, std::string> result;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(id) / "fd")) {
        result[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path()).string();
    }
    return result;
}

void wait_for_file(const fs::path& path) {
    // Gives up after 500 pauses of 10 ms, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(path)) << path;
}

TEST_F(ProcessTest, OnlyThePipeAndTheNullDeviceReachAChild) {
    // fopen makes an inheritable descriptor, and the first child's pipe is open while the second starts.
    std::FILE* inheritable = std::fopen((folder_ / "open-in-parent").c_str(), "w");
    ASSERT_NE(inheritable, nullptr);
    fs::create_directories(folder_ / "one");
    fs::create_directories(folder_ / "two");
    // Each child writes child.pid into its working folder, so separate folders keep one child's
    // file from satisfying the wait for the other.
    ChildProcess one(test_child, child_arguments("sleep", "30"), folder_ / "one");
    ChildProcess two(test_child, child_arguments("sleep", "30"), folder_ / "two");
    // Once the file exists the child is running its own code, so the list read below belongs to
    // the started program and not to a moment before it.
    wait_for_file(folder_ / "one" / "child.pid");
    wait_for_file(folder_ / "two" / "child.pid");

    std::set<std::string> pipes;
    for (int id : {one.id(), two.id()}) {
        std::map<int, std::string> fds = descriptors_of(id);
        // Just 0, 1 and 2: an inherited file or the other child's pipe would raise the count.
        ASSERT_EQ(fds.size(), 3u) << "child " << id;
        EXPECT_EQ(fds[0], "/dev/null");
        EXPECT_TRUE(fds[1].starts_with("pipe:[")) << fds[1];
        EXPECT_EQ(fds[2], fds[1]);
        pipes.insert(fds[1]);
    }
    EXPECT_EQ(pipes.size(), 2u);
    std::fclose(inheritable);
}

TEST_F(ProcessTest, StartFailuresUseTheCallersWords) {
    ChildStartMessages messages;
    messages.start = "Cannot start the test child";
    struct Case {
        fs::path program;
        fs::path folder;
    };
    for (const Case& c : {Case{folder_ / "no-such-program", folder_}, Case{test_child, folder_ / "no-such-folder"}}) {
        try {
            ChildProcess child(c.program, {c.program.string(), "succeed", "x"}, c.folder, messages);
            // Reached only if the constructor returned, so a start failure has to surface as an
            // exception there and not as an exit code later.
            FAIL() << "started " << c.program << " in " << c.folder;
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), "Cannot start the test child");
        }
    }
}

}  // namespace
}  // namespace tessavon::setup::platform
