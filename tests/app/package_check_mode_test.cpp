// The package check: every member extracted, the recipe read as an installation reads it, the report's keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/run_modes.h"
#include "core/error.h"
#include "core/files.h"
#include "package_builder/package_builder.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

// Builds real packages from a recipe and two small files, opens them as a SetupPackage and runs
// the package check on them. Setup writes the two files for each test, and the helper packs them
// with whatever recipe the test supplies. An accepted recipe is judged by the exact report text, a
// refused one by the exception that leaves the check.
class PackageCheckMode : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(folder_ / "runtime" / "program" / "linux" / "tessavon", std::string_view("#!/bin/sh\n"));
        write_file(folder_ / "runtime" / "program" / "shared" / "README.txt", std::string(5000, 'r'));
    }

    // A package of the recipe text and the two runtime files.
    Bytes package_with_recipe(const std::string& recipe) {
        // Each call overwrites the same recipe file before packing, so one test can build several
        // packages in turn.
        write_file(folder_ / "recipe.json", recipe);
        return write_package(
            {{"recipe.json", folder_ / "recipe.json"},
             {"program/linux/tessavon", folder_ / "runtime" / "program" / "linux" / "tessavon"},
             {"program/shared/README.txt", folder_ / "runtime" / "program" / "shared" / "README.txt"}});
    }

    // Must be declared before folder_, whose initializer reads it.
    testing_support::ScratchFolder scratch_;
    fs::path folder_ = scratch_ / "work";
};

// Carries the two version numbers the check accepts and two assets, which the report must count.
const std::string supported_recipe =
    R"({"format": 1, "layout_version": 2, "assets": [{"path": "a"}, {"path": "b"}], "recipe_version": 1})";

TEST_F(PackageCheckMode, ReportsMembersAndAssetsInItsKeyOrder) {
    SetupPackage package(package_with_recipe(supported_recipe));
    Json report = run_package_check(package);
    // Three files are the recipe plus the two runtime files. Comparing text and not parsed values
    // also fixes the key order and the indentation.
    EXPECT_EQ(to_json_text(report),
              "{\n  \"files\": 3,\n  \"assets\": 2,\n  \"native\": true,\n  \"platforms\": [\n    \"windows\",\n"
              "    \"steamdeck\"\n  ]\n}\n");
}

TEST_F(PackageCheckMode, ARecipeThatNoInstallationWouldAcceptFailsTheCheck) {
    struct Case {
        std::string recipe;
        std::string error;
    };
    // Each row changes one version and keeps the other at its accepted value, so only the changed
    // one can cause the refusal.
    const Case cases[] = {
        // An installation refuses these versions, so the check does not call the package sound.
        {R"({"layout_version": 2, "assets": [], "recipe_version": 2})", "Unsupported native installation plan"},
        {R"({"layout_version": 3, "assets": [], "recipe_version": 1})", "Unsupported native installation plan"},
    };
    for (const Case& c : cases) {
        SetupPackage package(package_with_recipe(c.recipe));
        try {
            run_package_check(package);
            // Reached only when the check accepts the recipe; it ends the test there, so later
            // rows do not run.
            FAIL() << c.recipe;
        } catch (const SetupError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

TEST_F(PackageCheckMode, ARecipeThatIsNotAnObjectWithAssetsFailsWithTheJsonLibrarysError) {
    // The trailing comma makes the text invalid JSON, so it fails before any key is looked up.
    EXPECT_THROW(run_package_check(SetupPackage(package_with_recipe("{\"assets\": [1,]}"))),
                 nlohmann::json::parse_error);
    // Both versions are acceptable here, which leaves the absent assets key as the cause.
    EXPECT_THROW(run_package_check(SetupPackage(package_with_recipe(R"({"layout_version": 2, "recipe_version": 1})"))),
                 nlohmann::json::out_of_range);
    // Valid JSON but an array; the library's base exception is expected, so the exact kind is left
    // open.
    EXPECT_THROW(run_package_check(SetupPackage(package_with_recipe("[1, 2]"))), nlohmann::json::exception);
}

}  // namespace
}  // namespace tessavon::setup
