// Demo discs with one crafted member (or bank) that would make gigabytes if converted in full: each installation
// fails with the digest mismatch's message, and the setup process stays small (bench/hostile_disc_bench times them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/build_outputs.h"
#include "support/hostile_disc.h"
#include "support/installation_room.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

using testing_support::demo_folder;
using testing_support::setup_program;

// Far above a demo installation (about 50 MB, 100 MB under the sanitizers) and far below what any of these members
// makes when converted whole.
constexpr long memory_bound_kib = 256 << 10;

struct MeasuredRun {
    int exit_code = -1;
    long max_rss_kib = 0;
};

// The real setup program to its end, its own peak memory taken from the kernel's accounting of that child.
MeasuredRun run_measured(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {setup_program.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    MeasuredRun run;
    if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.max_rss_kib = usage.ru_maxrss;
    return run;
}

TEST(HostileDisc, EachCraftedMemberFailsAsADigestMismatchInLittleMemory) {
    if (!fs::exists(demo_folder / "recipe.json")) GTEST_SKIP() << "this build carries another disc";
    if (!testing_support::has_room_for_an_installation(fs::temp_directory_path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    for (const testing_support::HostileMember& c : testing_support::hostile_members()) {
        testing_support::ScratchFolder folder;
        const fs::path iso = folder / "hostile.iso";
        testing_support::forge_hostile_disc(demo_folder, iso, c.archive, c.craft);
        const fs::path report = folder / "report.json";
        const MeasuredRun run = run_measured({"--install", "--iso", iso.string(), "--destination",
                                              (folder / "game").string(), "--report", report.string()});
        EXPECT_EQ(run.exit_code, 1) << c.what;
        ASSERT_TRUE(fs::exists(report)) << c.what;
        EXPECT_EQ(read_json_file(report).at("error").get<std::string>(),
                  "Native converter output differs from reference: " + c.failing_path)
            << c.what;
        EXPECT_LT(run.max_rss_kib, memory_bound_kib) << c.what;
        // Rolled back: nothing of the installation is left.
        EXPECT_FALSE(fs::exists(folder / "game" / "data")) << c.what;
    }
}

}  // namespace
}  // namespace tessavon::setup
