// Where the build puts what the tests run and read: the setup program, the test child and the demo pipeline.
#pragma once

#include <filesystem>

namespace tessavon::setup::testing_support {

inline const std::filesystem::path setup_program =
    std::filesystem::path(TESSAVON_BIN_DIR) / ("tessavon-setup" TESSAVON_EXECUTABLE_SUFFIX);
inline const std::filesystem::path test_child =
    std::filesystem::path(TESSAVON_BIN_DIR) / ("tessavon-test-child" TESSAVON_EXECUTABLE_SUFFIX);
// Tessavon.iso, plan.json, elf_sha256.txt, recipe.json and package.bin of the demo disc.
inline const std::filesystem::path demo_folder = std::filesystem::path(TESSAVON_DEMO_DIR);
inline const std::filesystem::path demo_runtime =
    std::filesystem::path(TESSAVON_SOURCE_DIR) / "src/resources/demo_runtime";

}  // namespace tessavon::setup::testing_support
