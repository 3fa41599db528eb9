// Running programs found by name in the real process list: one this test starts, under a name of its own.
#include "platform/running_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "platform/process.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

TEST(RunningPrograms, AProgramIsFoundByItsNameWhileItRunsAndNotAfter) {
    ScratchFolder scratch;
    // The system keeps 15 bytes of a program's name; a longer name is found by them.
    const std::string suffix = std::to_string(std::random_device()() % 100000);
    for (const std::string& name : {"tv-" + suffix, "tessavon-probe-" + suffix + "-long-name"}) {
        const fs::path program = scratch / name;
        fs::copy_file("/bin/sleep", program);
        EXPECT_FALSE(platform::program_running(name)) << name;
        {
            platform::ChildProcess child(program, {program.string(), "30"}, scratch.path());
            EXPECT_TRUE(platform::program_running(name)) << name;
            EXPECT_FALSE(platform::program_running("tv-other")) << name;
        }
        EXPECT_FALSE(platform::program_running(name)) << name;
    }
}

}  // namespace
}  // namespace tessavon::setup
