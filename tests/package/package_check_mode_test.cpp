// The real tessavon-setup checking the package it embeds: the demo package, or the one given to the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/files.h"
#include "install/recipe.h"
#include "package/setup_package.h"
#include "package_fixture.h"

namespace tessavon::setup {
namespace {

using namespace package_testing;

// The package this build embeds, as its resources step recorded it; empty when it embeds none.
std::string embedded_package_file() {
    return as_string(read_file(std::filesystem::path(TESSAVON_BINARY_DIR) / "src/resources/embedded_package.txt"));
}

int run_check(const std::filesystem::path& report) {
    const std::string command = std::string(TESSAVON_BIN_DIR) + "/tessavon-setup --check-package --report '" +
                                report.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PackageCheckMode, ExtractsAndCountsTheEmbeddedPackage) {
    const std::string package_file = embedded_package_file();
    ScratchFolder folder;
    const std::filesystem::path report = folder / "reports/check.json";
    if (package_file.empty()) {
        // A build that could make no package: the executable says so.
        EXPECT_EQ(run_check(report), 1);
        EXPECT_EQ(read_json_file(report), parse_json(R"({"success": false,
            "error": "The embedded setup package is missing"})"));
        return;
    }
    ASSERT_EQ(run_check(report), 0);
    const SetupPackage package{ByteView(read_file(package_file))};
    const Json recipe = load_recipe(package);
    const Json expected = {{"files", package.members().size()},
                           {"assets", recipe.at("assets").size()},
                           {"native", true},
                           {"platforms", {"windows", "steamdeck"}},
                           {"success", true}};
    EXPECT_EQ(as_string(read_file(report)), to_json_text(expected));
}

}  // namespace
}  // namespace tessavon::setup
