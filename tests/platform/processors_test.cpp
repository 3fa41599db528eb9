// The processor count follows the affinity a process was started with, as taskset or a container sets it.
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/build_outputs.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::platform {
namespace {

using namespace std::chrono_literals;

// What the test child counts when taskset starts it on the given processors.
std::string count_under_taskset(const std::string& processors) {
    testing_support::ScratchFolder scratch;
    ChildProcess child("/usr/bin/taskset",
                       {"taskset", "-c", processors, testing_support::test_child.string(), "processors", "-"},
                       scratch.path());
    std::string output;
    while (!child.wait_for_exit(100ms)) child.collect_output(output, 4096);
    child.collect_output(output, 4096);
    EXPECT_EQ(child.exit_code(), 0u) << output;
    return output;
}

TEST(LogicalProcessorsTest, CountsOnlyTheProcessorsOfTheAffinity) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs two logical processors";
    const struct {
        const char* processors;
        const char* count;
    } cases[] = {{"0", "1"}, {"0,1", "2"}, {"1", "1"}};
    for (const auto& c : cases) EXPECT_EQ(count_under_taskset(c.processors), c.count) << c.processors;
}

TEST(LogicalProcessorsTest, IsAtLeastOneAndAtMostTheMachines) {
    const unsigned count = logical_processors();
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace tessavon::setup::platform
