// The real tessavon-setup run as a child: exit codes, report files, what reaches standard error.
#include "app/setup_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/usage.h"
#include "core/files.h"
#include "core/report.h"
#include "core/text.h"
#include "disc/disc.h"
#include "install/perform_install.h"
#include "install/verification.h"
#include "movie/movie_worker.h"
#include "package/setup_package.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/error_message.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

using testing_support::setup_program;

using SetupRun = testing_support::ChildRun;

// The text a failure report holds, as the failure handler writes it.
std::string failure_report(const std::string& message) {
    // The message goes in as it stands, with no JSON escaping, so this fits messages without
    // quotes, backslashes or control characters. Callers compare the whole text, so key order,
    // indent and the final line end count too.
    return "{\n  \"success\": false,\n  \"error\": \"" + message + "\"\n}\n";
}

using testing_support::failure_message;

class SetupMainTest : public ::testing::Test {
protected:
    SetupRun run(const std::vector<std::string>& arguments) {
        return testing_support::run_child(setup_program, arguments, folder_);
    }

    std::string report_text() { return fs::exists(report_) ? std::string(as_text(read_file(report_))) : "none"; }

    testing_support::ScratchFolder scratch_;
    fs::path folder_ = scratch_.path();
    // Neither reports nor new exists at first, so a report that appears here shows that setup
    // creates the missing folders above it.
    fs::path report_ = folder_ / "reports" / "new" / "report.json";
};

TEST_F(SetupMainTest, ASilentModeFailureExitsWithOneAndOnlyWritesTheReport) {
    const std::string missing_iso = (folder_ / "missing.iso").string();
    const std::string destination = (folder_ / "destination").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An empty --iso counts as no --iso, and --install needs both its values: the fourth case has
    // an image but no destination. The platform's letter case matters, so "Windows" is refused. An
    // --iso at the very end has no value after it and is incomplete.
    const Case cases[] = {
        {{"--validate-iso", "--report", report_.string()}, "--validate-iso requires --iso"},
        {{"--validate-iso", "--iso", "", "--report", report_.string()}, "--validate-iso requires --iso"},
        {{"--install", "--destination", destination, "--report", report_.string()},
         "--install requires an ISO and --destination"},
        {{"--report", report_.string(), "--install", "--iso", missing_iso},
         "--install requires an ISO and --destination"},
        {{"--report", report_.string(), "--install", "--bogus"}, "Unknown setup argument: --bogus"},
        {{"--report", report_.string(), "--check-package", "--iso"}, "Incomplete setup argument"},
        {{"--report", report_.string(), "--validate-iso", "--platform", "Windows"},
         "--platform must be windows or steamdeck"},
        // The report path after an argument that is not text still receives the failure.
        {{"--install", "--destination", "d\xFF", "--report", report_.string()}, "Invalid Windows path"},
    };
    for (const Case& c : cases) {
        // A report left by the previous case must not stand in for one this case failed to write.
        fs::remove_all(folder_ / "reports");
        SetupRun result = run(c.arguments);
        EXPECT_EQ(result.exit_code, 1u) << c.error;
        EXPECT_EQ(result.output, "") << c.error;
        EXPECT_EQ(report_text(), failure_report(c.error));
    }
}

TEST_F(SetupMainTest, AFailureBeforeTheSilentFlagIsShownAndReported) {
    // Arguments are taken from left to right. At --bogus the report path is already known but
    // --install is not, so the message is both printed and written to the report.
    SetupRun result = run({"--report", report_.string(), "--bogus", "--install"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "Tessavon Setup: Unknown setup argument: --bogus\n");
    EXPECT_EQ(report_text(), failure_report("Unknown setup argument: --bogus"));
}

TEST_F(SetupMainTest, AReportPathAfterTheFailingArgumentIsNeverWritten) {
    // Here --install comes before the bad argument, so nothing is printed, and --report comes
    // after it, so no report is written. The exit code is the one sign of the failure. An argument
    // that is not valid text differs: there a later --report still counts.
    SetupRun result = run({"--install", "--bogus", "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(fs::exists(folder_ / "reports"));
}

TEST_F(SetupMainTest, WithProgressAFailedModeEndsWithItsMessage) {
    const std::string missing_iso = (folder_ / "missing.iso").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string statuses;  // printed before the failure
    };
    // The image is missing, yet the first status is printed before the disc is opened, so it
    // precedes the message. The other two fail before any work starts and print no status.
    const Case cases[] = {
        {{"--install", "--iso", missing_iso, "--destination", (folder_ / "game").string()},
         "1% Validate the original Tessavon disc\n"},
        {{"--validate-iso"}, ""},
        {{"--install", "--bogus"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--report", report_.string(), "--progress"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SetupRun result = run(arguments);
        EXPECT_EQ(result.exit_code, 1u);
        const std::string error = read_json_file(report_).at("error").get<std::string>();
        EXPECT_EQ(result.output, c.statuses + "Tessavon Setup: " + error + "\n") << c.arguments.front();
    }
}

TEST_F(SetupMainTest, WithoutADisplayTheWizardModeFailsVisibly) {
    const testing_support::ScopedVariable no_x11("DISPLAY", nullptr);
    const testing_support::ScopedVariable no_wayland("WAYLAND_DISPLAY", nullptr);
    const std::string message =
        "Cannot open the setup window: no display is available; run setup with --install to install without a window";
    SetupRun bare = run({});
    EXPECT_EQ(bare.exit_code, 1u);
    // The display libraries may say why first; our message is the last line.
    EXPECT_TRUE(bare.output.ends_with("Tessavon Setup: " + message + "\n")) << bare.output;

    // A report path given in the wizard mode serves the failure handler.
    SetupRun reported = run({"--iso", "a.iso", "--report", report_.string()});
    EXPECT_EQ(reported.exit_code, 1u);
    EXPECT_EQ(report_text(), failure_report(message));
}

TEST_F(SetupMainTest, TheWorkerModeWritesItsFailureToStandardErrorAndNoReport) {
    // The worker needs exactly five values. After --convert-movie, --report is a plain value and
    // not an option, so this run has four: --report, the path, stem and archive.
    SetupRun short_of_values = run({"--convert-movie", "--report", report_.string(), "stem", "archive"});
    EXPECT_EQ(short_of_values.exit_code, 1u);
    EXPECT_EQ(short_of_values.output, "Incomplete movie worker arguments\n");
    EXPECT_FALSE(fs::exists(report_));

    SetupRun too_many = run({"--convert-movie", "a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(too_many.exit_code, 1u);
    EXPECT_EQ(too_many.output, "Incomplete movie worker arguments\n");

    // The count is checked before any value is looked at.
    SetupRun short_and_invalid = run({"--convert-movie", "a.iso", "out", "st\xFFm", "/archive/m.a"});
    EXPECT_EQ(short_and_invalid.exit_code, 1u);
    EXPECT_EQ(short_and_invalid.output, "Incomplete movie worker arguments\n");

    // The same bad byte with the fifth value present: the count now passes and the text check
    // gives the message. The byte FF cannot occur in UTF-8.
    SetupRun invalid = run({"--convert-movie", "a.iso", "out", "st\xFFm", "/archive/m.a", "m.sd3"});
    EXPECT_EQ(invalid.exit_code, 1u);
    EXPECT_EQ(invalid.output, "Invalid Windows path\n");

    // Five values reach the movie conversion, whose own message ends the run.
    fs::path iso = folder_ / "missing.iso";
    std::string expected =
        failure_message([&] { movie_worker_main(iso, folder_, "OPENING", "/archive/m.a", "m.sd3"); });
    SetupRun converted = run({"--convert-movie", iso.string(), folder_.string(), "OPENING", "/archive/m.a", "m.sd3"});
    EXPECT_EQ(converted.exit_code, 1u);
    EXPECT_EQ(converted.output, expected + "\n");
}

// The build's demo pipeline outputs, which the executable was built from.
using testing_support::demo_folder;

// A build given another disc's digest does not accept the demo disc.
bool build_supports_demo_disc() {
    std::string demo_digest(as_text(read_file(demo_folder / "elf_sha256.txt")));
    fs::path embedded = fs::path(TESSAVON_BINARY_DIR) / "src" / "resources" / "elf_sha256.cpp";
    // Looks for the digest as text in the source file generated for this build. If that file does
    // not exist the answer is false, and the tests that ask are skipped rather than failed.
    return fs::exists(embedded) && as_text(read_file(embedded)).find(demo_digest) != std::string_view::npos;
}

TEST_F(SetupMainTest, ValidatingTheDemoDiscReportsItsIdentityInOrder) {
    if (!build_supports_demo_disc()) GTEST_SKIP() << "this build supports another disc";
    fs::path iso = demo_folder / "Tessavon.iso";
    std::string digest(as_text(read_file(demo_folder / "elf_sha256.txt")));
    Disc disc(iso, digest);
    SetupRun result = run({"--validate-iso", "--iso", iso.string(), "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(report_text(), "{\n  \"iso_bytes\": " + std::to_string(fs::file_size(iso)) + ",\n  \"elf_sha256\": \"" +
                                 digest + "\",\n  \"game\": \"SLUS_990.77\",\n  \"archive_files\": " +
                                 std::to_string(disc.archive_files().size()) + ",\n  \"success\": true\n}\n");
    // Two counts of zero would agree above, so the disc must really list some files.
    EXPECT_GT(disc.archive_files().size(), 0u);
}

TEST_F(SetupMainTest, CheckingTheEmbeddedPackageReportsItsCountsInOrder) {
    fs::path embedded = fs::path(TESSAVON_BINARY_DIR) / "src" / "resources" / "embedded_package.txt";
    fs::path package_file = demo_folder / "package.bin";
    // embedded_package.txt holds the path of the package built into setup. If it is another one,
    // counts taken from the demo package would not be the program's, so the test is skipped.
    if (!fs::exists(embedded) || fs::path(std::string(as_text(read_file(embedded)))) != package_file)
        GTEST_SKIP() << "this build embeds another package";
    Bytes package_bytes = read_file(package_file);
    // The package is given a view of package_bytes, so the buffer is a named variable that
    // outlives it.
    SetupPackage package{ByteView(package_bytes)};
    Json recipe = parse_json(as_text(package.extract("recipe.json")));
    SetupRun result = run({"--check-package", "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(report_text(), "{\n  \"files\": " + std::to_string(package.members().size()) +
                                 ",\n  \"assets\": " + std::to_string(recipe.at("assets").size()) +
                                 ",\n  \"native\": true,\n  \"platforms\": [\n    \"windows\",\n"
                                 "    \"steamdeck\"\n  ],\n  \"success\": true\n}\n");
    EXPECT_GT(recipe.at("assets").size(), 0u);
}

TEST_F(SetupMainTest, ASuccessfulRunWithoutReportPathWritesNothing) {
    if (!build_supports_demo_disc()) GTEST_SKIP() << "this build supports another disc";
    SetupRun result = run({"--validate-iso", "--iso", (demo_folder / "Tessavon.iso").string()});
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(SetupMainTest, DiscValidationOutranksInstallAndEndsWithTheDiscsOwnMessage) {
    fs::path iso = folder_ / "not-a-disc.iso";
    write_file(iso, std::string(100000, 'x'));
    std::string expected = failure_message([&] { Disc disc(iso); });
    // No --destination is given, so had --install won, the error would be its missing-argument
    // message and not the disc's.
    SetupRun result = run({"--validate-iso", "--install", "--iso", iso.string(), "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(report_text(), failure_report(expected));
}

TEST_F(SetupMainTest, InstallTakesTheDefaultImageFromTheWorkingFolder) {
    write_file(folder_ / "Tessavon.iso", std::string(100000, 'x'));
    InstallOptions options;
    options.iso_path = folder_ / "Tessavon.iso";
    options.destination = folder_ / "in-process";
    std::string expected = failure_message([&] { perform_install(options, Report{}); });
    // Guards the comparison below: if the expected text were the missing-argument message, the
    // test could pass with the image never found.
    ASSERT_NE(expected, "--install requires an ISO and --destination");

    SetupRun result = run({"--install", "--destination", (folder_ / "child").string(), "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(report_text(), failure_report(expected));
}

TEST_F(SetupMainTest, VerificationOfAFolderWithoutManifestFailsWithTheVerifiersMessage) {
    fs::path data = folder_ / "installed" / "data";
    fs::create_directories(data);
    std::string expected = failure_message([&] { verify_installation(data, Report{}); });
    SetupRun result = run({"--verify-installation", data.string(), "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(report_text(), failure_report(expected));
}

TEST_F(SetupMainTest, AFailureReportStaysValidJsonWhenTheMessageIsNotUtf8) {
    CommandLine command_line;
    command_line.silent = true;
    command_line.report_path = report_;
    // The byte E9 is é in Latin-1 but starts a three-byte sequence in UTF-8, and the dot after it
    // cannot continue one. It is replaced by U+FFFD, which is EF BF BD in UTF-8, and the rest of
    // the message is kept. The return value is the exit code.
    EXPECT_EQ(report_failure(command_line, "Cannot open caf\xE9.iso"), 1);
    EXPECT_EQ(report_text(), failure_report("Cannot open caf\xEF\xBF\xBD.iso"));
    EXPECT_EQ(read_json_file(report_).at("error"), "Cannot open caf\xEF\xBF\xBD.iso");
}

TEST_F(SetupMainTest, AReportThatCannotBeWrittenStillEndsWithExitCodeOne) {
    // A plain file named reports blocks the creation of reports/new, so writing the report fails
    // on top of the missing --iso. That second failure must neither change the exit code nor print
    // anything.
    write_file(folder_ / "reports", std::string("a file where the folder should be"));
    SetupRun result = run({"--validate-iso", "--report", report_.string()});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace tessavon::setup

namespace tessavon::setup {
namespace {

TEST(SetupConveniences, HelpAndVersionPrintToStandardOutputAndExitZeroWhateverModeIsGiven) {
    testing_support::ScratchFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    // --help and --version win over a mode given before them, and --help wins over --version even
    // when it comes second.
    const std::vector<Case> cases = {
        {{"--help"}, usage_text()},
        {{"--install", "--destination", "d", "--help"}, usage_text()},
        {{"--version"}, "tessavon-setup 0.1.0\n"},
        {{"--validate-iso", "--version"}, "tessavon-setup 0.1.0\n"},
        {{"--version", "--help"}, usage_text()},
    };
    for (const Case& c : cases) {
        testing_support::ChildRun run = testing_support::run_child(setup_program, c.arguments, folder.path());
        EXPECT_EQ(run.exit_code, 0u) << c.arguments.front();
        EXPECT_EQ(run.output, c.output) << c.arguments.front();
    }
    // The usage names every option the command line knows.
    for (const char* option : {"--install", "--iso", "--destination", "--platform", "--cache-data", "--desktop",
                               "--no-shortcuts", "--no-start-menu", "--report", "--validate-iso",
                               "--verify-installation", "--check-package", "--progress", "--help", "--version"}) {
        EXPECT_NE(usage_text().find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(SetupConveniences, ProgressPrintsEveryStatusWithItsPercentageAndOnlyWhenAsked) {
    if (!build_supports_demo_disc()) GTEST_SKIP() << "this build supports another disc";
    testing_support::ScratchFolder folder;
    if (!testing_support::has_room_for_an_installation(folder.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const std::vector<std::string> install = {"--install", "--iso", (demo_folder / "Tessavon.iso").string(),
                                              "--destination", (folder / "game").string(), "--platform", "steamdeck"};
    std::vector<std::string> with_progress = install;
    with_progress.push_back("--progress");
    testing_support::ChildRun shown = testing_support::run_child(setup_program, with_progress, folder.path());
    ASSERT_EQ(shown.exit_code, 0u) << shown.output;
    EXPECT_TRUE(shown.output.starts_with("1% Validate the original Tessavon disc\n3% Prepare the installation folder\n"))
        << shown.output;
    EXPECT_NE(shown.output.find("\n75% Preparing movie: "), std::string::npos) << shown.output;
    const std::string finished = utf16_to_utf8(finished_status(Platform::steamdeck));
    EXPECT_TRUE(shown.output.ends_with("\n97% Finish the verified installation\n99% Finishing installation...\n100% " +
                                       finished + "\n"))
        << shown.output;

    // This run installs into the folder the first one has filled, so it also shows that installing
    // over an existing installation succeeds.
    testing_support::ChildRun quiet = testing_support::run_child(setup_program, install, folder.path());
    EXPECT_EQ(quiet.exit_code, 0u);
    EXPECT_EQ(quiet.output, "");
}

// The setup program with standard error on a pseudo-terminal `columns` wide; what it drew there, with the
// terminal's own "\r\n" line ends made "\n" again.
testing_support::ChildRun run_on_terminal(const std::vector<std::string>& options, const fs::path& folder,
                                          unsigned short columns) {
    // O_NOCTTY keeps the test process from getting this terminal as its controlling one. grantpt
    // and unlockpt must come before the other side can be opened.
    int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    EXPECT_EQ(::grantpt(terminal), 0);
    EXPECT_EQ(::unlockpt(terminal), 0);
    const std::string name = ::ptsname(terminal);
    std::vector<std::string> arguments = {setup_program.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, so that vector must not change from here to
    // execv. The array ends with a null pointer, as execv requires.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    // The child leaves the test's session first, so the terminal it opens next can become its
    // controlling terminal. The width is set before the program starts, which can then read it
    // from standard error. Standard output is left as it was. Exit code 127 means that the program
    // could not be started.
    if (child == 0) {
        ::close(terminal);
        ::setsid();
        int side = ::open(name.c_str(), O_RDWR);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ::ioctl(side, TIOCSWINSZ, &size);
        ::dup2(side, STDERR_FILENO);
        ::close(side);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string drawn;
    char buffer[4096];
    // The output is read to its end before waitpid. The other way round, a child that fills the
    // terminal's buffer would wait for a reader while the test waits for the child.
    for (;;) {
        // Once the child and its workers have closed the terminal, reading it fails.
        ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        drawn.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Bare \r characters must survive, as each marks a redraw. After a replacement the search goes
    // on at the new \n, so in "a\r\r\n" the last two characters become one \n and the first \r
    // stays.
    for (std::size_t at = 0; (at = drawn.find("\r\n", at)) != std::string::npos;) drawn.replace(at, 2, "\n");
    // A child ended by a signal has no exit code; 128 stands for it and matches neither 0 nor 1,
    // which the tests expect.
    return {static_cast<std::uint32_t>(WIFEXITED(status) ? WEXITSTATUS(status) : 128), drawn};
}

TEST(SetupConveniences, OnATerminalProgressRedrawsOneLineThatEndsWithTheResult) {
    if (!build_supports_demo_disc()) GTEST_SKIP() << "this build supports another disc";
    testing_support::ScratchFolder folder;
    if (!testing_support::has_room_for_an_installation(folder.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const unsigned short columns = 72;
    testing_support::ChildRun shown =
        run_on_terminal({"--install", "--iso", (demo_folder / "Tessavon.iso").string(), "--destination",
                         (folder / "game").string(), "--platform", "steamdeck", "--progress"},
                        folder.path(), columns);
    ASSERT_EQ(shown.exit_code, 0u) << shown.output;
    // One line, rewritten from its start, never as wide as the terminal, ended once.
    ASSERT_TRUE(shown.output.starts_with("\r") && shown.output.ends_with("\n")) << shown.output;
    EXPECT_EQ(std::count(shown.output.begin(), shown.output.end(), '\n'), 1) << shown.output;
    std::vector<std::string> drawings;
    // Drops the leading \r and the final \n, then splits at each \r. For "\rA\rB\n" the text is
    // "A\rB": the pieces are "A" from 0 to 1 and "B" from 2 to 3. The last find gives npos, which
    // min cuts to the size; start then passes the size and ends the loop.
    std::string text = shown.output.substr(1, shown.output.size() - 2);
    for (std::size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = std::min(text.find('\r', start), text.size());
        drawings.push_back(text.substr(start, end - start));
        EXPECT_LT(drawings.back().size(), columns) << drawings.back();
    }
    // At 75% the bar has 15 of its 20 cells filled. The time left is optional, since no estimate
    // exists until the movie stage has run a while. Trailing blanks are allowed because a shorter
    // drawing has to cover what is left of a longer one.
    const std::regex movie(R"( 7\d% \[#{15}-{5}\] \d+:\d\d(, about \d+:\d\d left)?  Preparing movie: \w+ *)");
    EXPECT_TRUE(std::any_of(drawings.begin(), drawings.end(), [&](const std::string& d) {
        return std::regex_match(d, movie);
    })) << shown.output;
    const std::string finished = utf16_to_utf8(finished_status(Platform::steamdeck));
    // At 72 columns a drawing holds at most 71 characters. "100% [", 20 cells, "] 0:00" and two
    // blanks take 34, which leaves 37 for the status; a longer one would be cut and not match. The
    // status is used as a pattern, so a dot in it matches any character.
    EXPECT_TRUE(std::regex_match(drawings.back(), std::regex(R"(100% \[#{20}\] \d+:\d\d  )" + finished + " *")))
        << drawings.back();

    // A failure ends the drawn line; its message follows on a line of its own.
    testing_support::ChildRun failed =
        run_on_terminal({"--install", "--iso", (folder / "missing.iso").string(), "--destination",
                         (folder / "other").string(), "--progress", "--report", (folder / "report.json").string()},
                        folder.path(), columns);
    EXPECT_EQ(failed.exit_code, 1u);
    const std::string error = read_json_file(folder / "report.json").at("error").get<std::string>();
    // 1% of 20 cells is less than one, so the bar is empty. The match covers the whole output: one
    // drawing, the line end, then the message, which is again used as a pattern.
    EXPECT_TRUE(std::regex_match(failed.output, std::regex("\r  1% \\[-{20}\\] \\d+:\\d\\d  Validate the original "
                                                           "Tessavon disc\nTessavon Setup: " +
                                                           error + "\n")))
        << failed.output;
}

// Standard error is a pipe whose reader has gone: the failure's line cannot be written, the exit code stays 1.
TEST(SetupConveniences, AClosedStandardErrorDoesNotTurnAFailureIntoDeathBySignal) {
    int ends[2];
    // The read end is closed before the fork, so neither process holds it and a write to ends[1]
    // raises SIGPIPE or, where that is ignored, fails with EPIPE.
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // An ignored signal stays ignored across exec, so a test runner that ignores SIGPIPE would
    // make this test prove nothing; hence the default action is restored first. Two values are too
    // few for the worker, which makes it fail at once with a message for standard error.
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // as a shell would start it
        ::dup2(ends[1], STDERR_FILENO);
        ::execl(setup_program.c_str(), setup_program.c_str(), "--convert-movie", "too", "few", nullptr);
        ::_exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so this is checked first.
    // If it did not, the signal's number is printed.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace tessavon::setup
