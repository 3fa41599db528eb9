// tessavon-setup --convert-movie converts one movie of a disc image into its four files, or fails on standard error.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "core/json.h"
#include "disc/disc_fixture.h"
#include "support/build_outputs.h"
#include "support/child_run.h"

namespace tessavon::setup {
namespace {

using testing_support::ChildRun;
using testing_support::run_child;
using testing_support::setup_program;

const std::filesystem::path demo_disc_program = std::filesystem::path(TESSAVON_BIN_DIR) / "tessavon-demo-disc";

class MovieWorkerCommand : public ::testing::Test {
protected:
    // Runs before each test, so each one gets its own folder and its own disc image. If the
    // programs are not built the test is skipped, not failed.
    void SetUp() override {
        if (!std::filesystem::exists(setup_program) || !std::filesystem::exists(demo_disc_program)) {
            GTEST_SKIP() << "tessavon-setup and tessavon-demo-disc are not built";
        }
        // The demo disc of the default seed is the disc this build supports; its movies are asked for here.
        ChildRun made = run_child(demo_disc_program, {"--movies", "--out", folder_.path().string()}, folder_.path());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // disc image.
        ASSERT_EQ(made.exit_code, 0u) << made.output;
        iso_ = folder_.path() / "Tessavon.iso";
    }

    // Passes the arguments in the order the worker expects: image, output folder, stem, archive,
    // member. An empty member is still passed, as an empty argument.
    ChildRun convert(const std::string& stem, const std::string& archive, const std::string& member) {
        return run_child(
            setup_program,
            {"--convert-movie", iso_.string(), (folder_.path() / "movies").string(), stem, archive, member},
            folder_.path());
    }

    testing::TemporaryFolder folder_;
    std::filesystem::path iso_;
};

TEST_F(MovieWorkerCommand, ConvertsEveryDemoMovie) {
    struct Case {
        const char* stem;
        const char* archive;
        const char* member;
        const char* source;
    };
    // An empty member means that the archive path is itself the movie. Otherwise the member is
    // looked up inside the archive, and the metadata joins the two with a colon.
    const Case cases[] = {
        {"opening", "/archive/movie/opening.sd3", "", "/archive/movie/opening.sd3"},
        {"event01", "/archive/movie/events.a", "EVENT01.SD3", "/archive/movie/events.a:EVENT01.SD3"},
        {"event02", "/archive/movie/events.a", "EVENT02.SD3", "/archive/movie/events.a:EVENT02.SD3"},
        {"credits", "/archive/movie/credits.sd3", "", "/archive/movie/credits.sd3"},
    };
    for (const Case& c : cases) {
        ChildRun result = convert(c.stem, c.archive, c.member);
        ASSERT_EQ(result.exit_code, 0u) << c.stem << ": " << result.output;
        // A successful conversion must print nothing, so any output at all fails the test.
        EXPECT_EQ(result.output, "") << c.stem;
        for (const char* extension : {".mp4", ".txt", ".aperture", ".json"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / "movies" / (std::string(c.stem) + extension)))
                << c.stem << extension;
        }
        Json metadata = read_json_file(folder_.path() / "movies" / (std::string(c.stem) + ".json"));
        EXPECT_EQ(metadata.at("source"), c.source);
    }
    EXPECT_EQ(as_text(read_file(folder_.path() / "movies" / "credits.txt")),
              "tessavon-movie-5\n128 64 30 7 6 0 0 0 0\n");
    // The letterboxed opening has bands of 16 rows.
    EXPECT_EQ(as_text(read_file(folder_.path() / "movies" / "opening.aperture")),
              "tessavon-aperture-1\n160 112 0 14 160 84\n");
}

TEST_F(MovieWorkerCommand, AFailureIsOneLineOnStandardErrorAndExitCode1) {
    // This archive exists but lacks the member; the second conversion below names an archive that
    // is not on the disc. The two give different messages.
    ChildRun result = convert("gone", "/archive/movie/events.a", "EVENT09.SD3");
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "Movie member is missing\n");
    result = convert("gone", "/archive/movie/none.sd3", "");
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "Missing disc resource: /archive/movie/none.sd3\n");
    // Both failed runs used this stem, so neither may have left a metadata file that would make
    // the movie look converted.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "movies" / "gone.json"));
}

}  // namespace
}  // namespace tessavon::setup
