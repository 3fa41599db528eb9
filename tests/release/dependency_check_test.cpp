// The release's dependency check, run as the release build runs it, on real executables of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/build_outputs.h"
#include "support/child_run.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using testing_support::run_child;

const fs::path checker = fs::path(TESSAVON_SOURCE_DIR) / "tools/release/check_dependencies.py";
const fs::path bin = TESSAVON_BIN_DIR;

// One run of the checker and its outcome. Exit code 0 means accepted, 1 refused and 2 that the
// file could not be read. The expected texts are searched for as parts of the output, so
// "libavcodec.so." matches whatever version number follows.
struct CheckCase {
    std::string name;
    fs::path executable;
    std::vector<std::string> options;
    std::uint32_t exit_code;
    std::vector<std::string> expected;  // lines the check must print
};

TEST(DependencyCheck, RefusesWhatTheReleaseMustNotNeedAndPassesWhatItMay) {
    const std::vector<std::string> shared_runtime = {"--allow", "libstdc++.so.6", "--allow", "libgcc_s.so.1",
                                                     "--allow", "libc.so.6",      "--allow", "libm.so.6"};
    // The first two cases use the same executable: it asks for GLIBC_2.34, which lies under the
    // default ceiling of 2.36 but above 2.17.
    const std::vector<CheckCase> cases = {
        {"the static C++ runtime needs only the C library", bin / "tessavon-runtime-probe-static", {}, 0,
         {"(ceiling GLIBC_2.36)"}},
        {"a ceiling below what it asks for", bin / "tessavon-runtime-probe-static", {"--glibc-ceiling", "2.17"}, 1,
         {"C library version above GLIBC_2.17: GLIBC_2.34"}},
        {"the shared C++ runtime is not on every system", bin / "tessavon-runtime-probe", {}, 1,
         {"Shared library outside the allowed list: libstdc++.so.6",
          "Shared library outside the allowed list: libgcc_s.so.1"}},
        {"an allowed list that names it", bin / "tessavon-runtime-probe", shared_runtime, 0, {}},
        {"the normal build links the system's FFmpeg and OpenSSL", testing_support::setup_program, {}, 1,
         {"Shared library outside the allowed list: libavcodec.so.",
          "Shared library outside the allowed list: libcrypto.so.3"}},
        {"a file that is not an executable", fs::path(TESSAVON_SOURCE_DIR) / "README.md", {}, 2,
         {"Cannot read "}},
    };
    for (const CheckCase& check : cases) {
        SCOPED_TRACE(check.name);
        // run_child puts the interpreter's name in front, so this list starts with the script, as
        // Python expects, followed by the executable and then the options.
        std::vector<std::string> arguments = {checker.string(), check.executable.string()};
        arguments.insert(arguments.end(), check.options.begin(), check.options.end());
        // Runs in the temporary folder, so the check can't depend on being started from the source
        // tree.
        const auto run = run_child("/usr/bin/python3", arguments, fs::temp_directory_path());
        EXPECT_EQ(run.exit_code, check.exit_code) << run.output;
        for (const std::string& line : check.expected) {
            EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        }
        // A case may expect no particular text, so this makes sure that an accepted executable
        // brought no complaint about a library either.
        if (check.exit_code == 0) {
            EXPECT_EQ(run.output.find("outside the allowed list"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace tessavon::setup
