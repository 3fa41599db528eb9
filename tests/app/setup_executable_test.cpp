// The running executable's own path, as the default disc image search starts from it.
#include "app/setup_executable.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

TEST(SetupExecutablePath, IsTheFullPathOfTheRunningProgram) {
    fs::path path = setup_executable_path();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "app_tests" TESSAVON_EXECUTABLE_SUFFIX);
    EXPECT_TRUE(fs::equivalent(path, fs::path(TESSAVON_BIN_DIR) / ("app_tests" TESSAVON_EXECUTABLE_SUFFIX))) << path;
}

}  // namespace
}  // namespace tessavon::setup
