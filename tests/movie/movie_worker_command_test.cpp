// tessavon-setup --convert-movie converts one movie of a disc image into its four files, or fails on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/files.h"
#include "core/json.h"
#include "disc/disc_fixture.h"

namespace tessavon::setup {
namespace {

const std::filesystem::path bin_folder = TESSAVON_BIN_DIR;

struct CommandResult {
    int exit_code = -1;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, got);
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

class MovieWorkerCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(bin_folder / "tessavon-setup") ||
            !std::filesystem::exists(bin_folder / "tessavon-demo-disc")) {
            GTEST_SKIP() << "tessavon-setup and tessavon-demo-disc are not built";
        }
        // The demo disc of the default seed is the disc this build supports; its movies are asked for here.
        CommandResult made =
            run(quoted(bin_folder / "tessavon-demo-disc") + " --movies --out " + quoted(folder_.path()));
        ASSERT_EQ(made.exit_code, 0) << made.output;
        iso_ = folder_.path() / "Tessavon.iso";
    }

    CommandResult convert(const std::string& stem, const std::string& archive, const std::string& member) {
        return run(quoted(bin_folder / "tessavon-setup") + " --convert-movie " + quoted(iso_) + " " +
                   quoted(folder_.path() / "movies") + " '" + stem + "' '" + archive + "' '" + member + "'");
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
    const Case cases[] = {
        {"opening", "/archive/movie/opening.sd3", "", "/archive/movie/opening.sd3"},
        {"event01", "/archive/movie/events.a", "EVENT01.SD3", "/archive/movie/events.a:EVENT01.SD3"},
        {"event02", "/archive/movie/events.a", "EVENT02.SD3", "/archive/movie/events.a:EVENT02.SD3"},
        {"credits", "/archive/movie/credits.sd3", "", "/archive/movie/credits.sd3"},
    };
    for (const Case& c : cases) {
        CommandResult result = convert(c.stem, c.archive, c.member);
        ASSERT_EQ(result.exit_code, 0) << c.stem << ": " << result.output;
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
    CommandResult result = convert("gone", "/archive/movie/events.a", "EVENT09.SD3");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "Movie member is missing\n");
    result = convert("gone", "/archive/movie/none.sd3", "");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "Missing disc resource: /archive/movie/none.sd3\n");
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "movies" / "gone.json"));
}

}  // namespace
}  // namespace tessavon::setup
