// The command line: each argument's meaning, left-to-right order, every message, and the mode it selects.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Every field of a parsed command line in one text, so a case shows all of them when it fails.
std::string describe(const CommandLine& c) {
    // check_parse compares command lines through this text alone, so a field takes part in the
    // comparison only if it is printed here. Brackets around paths make an empty value or a stray
    // space visible, and flags print as 0 or 1.
    std::ostringstream text;
    text << "iso=[" << c.options.iso_path.string() << "] destination=[" << c.options.destination.string() << "] cache=["
         << c.options.cache_data.string() << "] desktop=" << c.options.desktop_shortcut
         << " start_menu=" << c.options.start_menu_shortcut << " steam=" << c.options.add_to_steam
         << " menu=" << c.options.menu_entry << " repair=" << c.options.repair
         << " platform=" << platform_name(c.options.platform) << " report=[" << c.report_path.string()
         << "] verify_folder=[" << c.verify_folder.string() << "] validate=" << c.validate << " verify=" << c.verify
         << " check=" << c.check_package << " install=" << c.install << " uninstall=" << c.uninstall
         << " force=" << c.force << " uninstall_folder=[" << c.uninstall_folder.string() << "] silent=" << c.silent
         << " worker=" << c.worker << " values=";
    // Each value gets its own brackets, so one value "a b" cannot be mistaken for the two values
    // "a" and "b".
    for (const std::string& value : c.worker_values) text << "[" << value << "]";
    return text.str();
}

// Starts from a default CommandLine and applies only the given change. A case therefore also
// expects the fields it does not mention to keep their defaults.
CommandLine expect(const std::function<void(CommandLine&)>& change) {
    CommandLine c;
    change(c);
    return c;
}

// One row of a parse table. The expected state matters for failing rows too, because
// parse_command_line fills its output argument as it goes and leaves there what it had set before
// throwing.
struct ParseCase {
    std::vector<std::string> arguments;  // after the program path
    CommandLine expected;                // after the parse, or as it stood when the parse failed
    std::string error;                   // empty: the parse succeeds
};

// Parses one row and compares both the message and the resulting state. Both checks are EXPECT, so
// a wrong message does not hide a wrong state.
void check_parse(const ParseCase& c) {
    // The parser takes the first element to be the program path, so one is put in front and the
    // rows list only what a user would type.
    std::vector<std::string> arguments = {"/opt/setup/tessavon-setup"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string case_text;
    // Every argument is bracketed so that an empty one still shows, as "[]", in the failure text.
    for (const std::string& argument : c.arguments) case_text += "[" + argument + "] ";
    // Declared outside the try block so that the partly filled state is still there to compare
    // after a throw.
    CommandLine parsed;
    std::string error;
    try {
        parse_command_line(arguments, parsed);
    } catch (const SetupError& failure) {
        // Only SetupError counts as an expected failure. Another exception type escapes from here
        // and fails the running test.
        error = failure.what();
    }
    EXPECT_EQ(error, c.error) << case_text;
    EXPECT_EQ(describe(parsed), describe(c.expected)) << case_text;
}

// Rows with one option pin its field, and rows with repeated or opposed options show that the
// later one wins: "--iso a.iso --iso b.iso" ends with b.iso. An empty value after --iso is
// accepted and leaves the path empty, as it is by default.
TEST(ParseCommandLine, OptionsSetTheirFieldsLeftToRight) {
    const ParseCase cases[] = {
        {{}, CommandLine{}, ""},
        {{"--iso", "a.iso"}, expect([](CommandLine& c) { c.options.iso_path = "a.iso"; }), ""},
        {{"--iso", "a.iso", "--iso", "b.iso"}, expect([](CommandLine& c) { c.options.iso_path = "b.iso"; }), ""},
        {{"--iso", ""}, CommandLine{}, ""},
        {{"--destination", "/games/Tessavon"},
         expect([](CommandLine& c) { c.options.destination = "/games/Tessavon"; }),
         ""},
        {{"--cache-data", "/old/data"}, expect([](CommandLine& c) { c.options.cache_data = "/old/data"; }), ""},
        {{"--platform", "windows"}, expect([](CommandLine& c) { c.options.platform = Platform::windows; }), ""},
        {{"--platform", "windows", "--platform", "steamdeck"},
         expect([](CommandLine& c) { c.options.platform = Platform::steamdeck; }),
         ""},
        {{"--desktop"}, expect([](CommandLine& c) { c.options.desktop_shortcut = true; }), ""},
        {{"--no-start-menu"}, expect([](CommandLine& c) { c.options.start_menu_shortcut = false; }), ""},
        {{"--no-shortcuts", "--desktop"},
         expect([](CommandLine& c) {
             // --no-shortcuts clears both shortcuts and the later --desktop sets its own again. In
             // the next row the order is reversed, so the desktop shortcut ends up off as well.
             c.options.desktop_shortcut = true;
             c.options.start_menu_shortcut = false;
         }),
         ""},
        {{"--desktop", "--no-shortcuts"}, expect([](CommandLine& c) { c.options.start_menu_shortcut = false; }), ""},
        {{"--report", "out/r.json"}, expect([](CommandLine& c) { c.report_path = "out/r.json"; }), ""},
        {{"--validate-iso"}, expect([](CommandLine& c) { c.validate = c.silent = true; }), ""},
        {{"--check-package"}, expect([](CommandLine& c) { c.check_package = c.silent = true; }), ""},
        {{"--install"}, expect([](CommandLine& c) { c.install = c.silent = true; }), ""},
        {{"--repair"},
         expect([](CommandLine& c) {
             // --repair alone selects an installation: it sets install and silent along with the
             // repair option.
             c.install = c.silent = true;
             c.options.repair = true;
         }),
         ""},
        {{"--force", "--uninstall", "/games/Tessavon"},
         expect([](CommandLine& c) {
             // --force comes before the mode it belongs to, so the parser must accept it without
             // having seen --uninstall yet.
             c.uninstall = c.silent = c.force = true;
             c.uninstall_folder = "/games/Tessavon";
         }),
         ""},
        {{"--uninstall"}, expect([](CommandLine& c) { c.uninstall = c.silent = true; }), "Incomplete setup argument"},
        {{"--uninstall", "/games/Tessavon", "--wizard"},
         expect([](CommandLine& c) {
             // --uninstall alone makes the run silent, but together with --wizard silent must end
             // up false. The folder is still taken from the argument after --uninstall.
             c.uninstall = c.wizard = true;
             c.uninstall_folder = "/games/Tessavon";
         }),
         ""},
        {{"--wizard"}, expect([](CommandLine& c) { c.wizard = true; }), "--wizard needs --uninstall"},
        {{"--wizard", "--install", "--uninstall", "d"},
         expect([](CommandLine& c) {
             // With --install also present the run stays silent despite --wizard, in line with
             // choose_run_mode, which picks install for this mix. --wizard stands first here, so
             // its need for --uninstall can be judged only after all arguments are read.
             c.install = c.uninstall = c.wizard = c.silent = true;
             c.uninstall_folder = "d";
         }),
         ""},
        {{"--verify-installation", "/games/Tessavon/data"},
         expect([](CommandLine& c) {
             c.verify = c.silent = true;
             c.verify_folder = "/games/Tessavon/data";
         }),
         ""},
        {{"--install", "--iso", "t.iso", "--destination", "d", "--platform", "windows", "--cache-data", "c",
          "--desktop", "--no-start-menu", "--report", "r.json"},
         expect([](CommandLine& c) {
             // Uses many options together, each with a distinct value, so that a value stored in
             // the wrong field shows up.
             c.install = c.silent = true;
             c.options.iso_path = "t.iso";
             c.options.destination = "d";
             c.options.platform = Platform::windows;
             c.options.cache_data = "c";
             c.options.desktop_shortcut = true;
             c.options.start_menu_shortcut = false;
             c.report_path = "r.json";
         }),
         ""},
        {{"--iso", "Tessavon ü.iso"}, expect([](CommandLine& c) { c.options.iso_path = "Tessavon ü.iso"; }), ""},
    };
    for (const ParseCase& c : cases) check_parse(c);
}

TEST(ParseCommandLine, SteamAndMenuEntriesAreOnlyForTheSteamDeckVersionOnLinux) {
    // The steamdeck host platform stands for setup running on Linux. The expected results differ
    // by host, so each build runs only the rows for its own host.
    const bool linux_host = host_platform == Platform::steamdeck;
    // The platform is set here although the first row below gives no --platform: on a Linux host
    // steamdeck is already the default.
    const CommandLine both = expect([](CommandLine& c) {
        c.options.platform = Platform::steamdeck;
        c.options.add_to_steam = c.options.menu_entry = true;
    });
    const std::string on_linux_only = " is only available when setup runs on Linux";
    std::vector<ParseCase> cases;
    if (linux_host) {
        cases = {
            {{"--add-to-steam", "--menu-entry"}, both, ""},
            {{"--platform", "steamdeck", "--menu-entry", "--add-to-steam"}, both, ""},
            {{"--add-to-steam"}, expect([](CommandLine& c) { c.options.add_to_steam = true; }), ""},
            // The platform is known only once every argument is read.
            {{"--add-to-steam", "--platform", "windows"},
             expect([](CommandLine& c) {
                 // The check fails after both arguments are stored, so the expected state keeps
                 // the Steam option together with the Windows platform.
                 c.options.add_to_steam = true;
                 c.options.platform = Platform::windows;
             }),
             "--add-to-steam needs --platform steamdeck"},
            {{"--platform", "windows", "--menu-entry"},
             expect([](CommandLine& c) {
                 // Here the platform comes first and the outcome is the same kind of error, so the
                 // order of the two arguments makes no difference.
                 c.options.menu_entry = true;
                 c.options.platform = Platform::windows;
             }),
             "--menu-entry needs --platform steamdeck"},
        };
    } else {
        // Off Linux the entries are refused even with an explicit steamdeck platform. The second
        // row gives no platform and still expects the message about Linux, so the host is tested
        // before the platform.
        cases = {
            {{"--platform", "steamdeck", "--add-to-steam"},
             expect([](CommandLine& c) {
                 c.options.add_to_steam = true;
                 c.options.platform = Platform::steamdeck;
             }),
             "--add-to-steam" + on_linux_only},
            {{"--menu-entry"},
             expect([](CommandLine& c) { c.options.menu_entry = true; }),
             "--menu-entry" + on_linux_only},
        };
    }
    for (const ParseCase& c : cases) check_parse(c);
}

TEST(ParseCommandLine, AValueOptionTakesTheNextArgumentWhateverItLooksLike) {
    const ParseCase cases[] = {
        {{"--destination", "--install"}, expect([](CommandLine& c) { c.options.destination = "--install"; }), ""},
        {{"--report", "--iso", "--iso", "--report"},
         expect([](CommandLine& c) {
             // The first --report takes "--iso" as its value. The second "--iso" is then read as
             // an option and takes the final "--report" as its path.
             c.report_path = "--iso";
             c.options.iso_path = "--report";
         }),
         ""},
        {{"--verify-installation", "--check-package"},
         expect([](CommandLine& c) {
             // The word after --verify-installation becomes the folder, so check_package must stay
             // false even though the word names another mode.
             c.verify = c.silent = true;
             c.verify_folder = "--check-package";
         }),
         ""},
        {{"--iso", "--convert-movie"}, expect([](CommandLine& c) { c.options.iso_path = "--convert-movie"; }), ""},
    };
    for (const ParseCase& c : cases) check_parse(c);
}

TEST(ParseCommandLine, TheWorkerModeIsOnlyTheFirstArgumentAndParsesNothingElse) {
    const ParseCase cases[] = {
        {{"--convert-movie", "d.iso", "out", "OPENING", "/archive/movie.a", "opening.sd3"},
         expect([](CommandLine& c) {
             // The first argument alone selects the worker mode. What follows it is stored
             // unchanged and in order, without the mode word itself.
             c.worker = c.silent = true;
             c.worker_values = {"d.iso", "out", "OPENING", "/archive/movie.a", "opening.sd3"};
         }),
         ""},
        // The count and the values are the worker mode's to check.
        {{"--convert-movie", "--report", "r.json", "\xFF"},
         expect([](CommandLine& c) {
             // Behind --convert-movie even --report is a plain value, so report_path stays empty,
             // and the byte that is not UTF-8 raises no error. In a later row the same word after
             // --install is an unknown argument.
             c.worker = c.silent = true;
             c.worker_values = {"--report", "r.json", "\xFF"};
         }),
         ""},
        {{"--convert-movie"}, expect([](CommandLine& c) { c.worker = c.silent = true; }), ""},
        {{"--install", "--convert-movie", "a", "b", "c", "d", "e"},
         expect([](CommandLine& c) { c.install = c.silent = true; }),
         "Unknown setup argument: --convert-movie"},
    };
    for (const ParseCase& c : cases) check_parse(c);
}

// Parsing stops at the first bad argument: "--bogus --install" leaves install false, while
// "--install --bogus" leaves it true. Names and platform values must match exactly, so other case,
// shortened names and the "--iso=a.iso" form are refused.
TEST(ParseCommandLine, AFailureLeavesTheStateAsItStoodAtTheFailingArgument) {
    // In the last row the first --report is skipped as the value of --destination, and the second
    // has nothing after it. No report path is set, and the message stays the one for the
    // unreadable argument.
    const ParseCase cases[] = {
        {{"--iso"}, CommandLine{}, "Incomplete setup argument"},
        {{"--install", "--report"},
         expect([](CommandLine& c) { c.install = c.silent = true; }),
         "Incomplete setup argument"},
        // The mode is recognised, and the silent flag set, before its value is looked for.
        {{"--verify-installation"},
         expect([](CommandLine& c) { c.verify = c.silent = true; }),
         "Incomplete setup argument"},
        {{"--platform", "Windows"}, CommandLine{}, "--platform must be windows or steamdeck"},
        {{"--platform", ""}, CommandLine{}, "--platform must be windows or steamdeck"},
        {{"--platform", "windows\xFF"}, CommandLine{}, "--platform must be windows or steamdeck"},
        {{"--bogus", "--install"}, CommandLine{}, "Unknown setup argument: --bogus"},
        {{"--install", "--bogus"},
         expect([](CommandLine& c) { c.install = c.silent = true; }),
         "Unknown setup argument: --bogus"},
        {{"--report", "r.json", "--validate-iso", "--platform", "mac"},
         expect([](CommandLine& c) {
             // Both settings come before the bad platform value and are kept, so a caller that
             // catches the error can still read the report path.
             c.report_path = "r.json";
             c.validate = c.silent = true;
         }),
         "--platform must be windows or steamdeck"},
        {{"--report", "r.json", "--unknown", "--install"},
         expect([](CommandLine& c) { c.report_path = "r.json"; }),
         "Unknown setup argument: --unknown"},
        {{"--INSTALL"}, CommandLine{}, "Unknown setup argument: --INSTALL"},
        {{"--inst"}, CommandLine{}, "Unknown setup argument: --inst"},
        {{"--iso=a.iso"}, CommandLine{}, "Unknown setup argument: --iso=a.iso"},
        {{"a.iso"}, CommandLine{}, "Unknown setup argument: a.iso"},
        {{""}, CommandLine{}, "Unknown setup argument: "},
        {{"--iso", "a.iso", "--convert-movie"},
         expect([](CommandLine& c) { c.options.iso_path = "a.iso"; }),
         "Unknown setup argument: --convert-movie"},
        // Not valid UTF-8, so not text a Windows command line could hold.
        {{"\xC3\x28"}, CommandLine{}, "Invalid Windows path"},
        {{"--install", "--iso", "disc\xFF.iso"},
         expect([](CommandLine& c) { c.install = c.silent = true; }),
         "Invalid Windows path"},
        {{"--report", "r\xED\xA0\x80.json"}, CommandLine{}, "Invalid Windows path"},
        // After an argument that is not text only a readable report path is still taken, the last such one;
        // the values of the other options are skipped as values, and nothing else changes.
        {{"--install", "--destination", "d\xFF", "--report", "r.json"},
         expect([](CommandLine& c) {
             // install was set before the unreadable destination and stays set, the destination
             // stays empty, and the report path is picked up from behind the failure.
             c.install = c.silent = true;
             c.report_path = "r.json";
         }),
         "Invalid Windows path"},
        {{"\xC3\x28", "--validate-iso", "--report", "a.json", "--report", "r\xFF.json", "--iso", "--report"},
         expect([](CommandLine& c) { c.report_path = "a.json"; }),
         "Invalid Windows path"},
        {{"--iso", "x\xFF", "--destination", "--report", "--report"}, CommandLine{}, "Invalid Windows path"},
    };
    for (const ParseCase& c : cases) check_parse(c);
}

// Fixes the precedence when several modes are given: validate_iso, verify_installation,
// check_package, install, then the two uninstall modes, and the wizard when none is set. Argument
// order does not matter: "--install --check-package" still selects check_package.
TEST(ChooseRunMode, TheFirstMatchingModeWins) {
    // Has no error field because every row must parse. An exception from parse_command_line would
    // fail the test.
    struct Case {
        std::vector<std::string> arguments;
        RunMode mode;
    };
    const Case cases[] = {
        {{}, RunMode::wizard},
        {{"--iso", "a.iso", "--destination", "d", "--desktop", "--report", "r.json"}, RunMode::wizard},
        {{"--validate-iso", "--install", "--iso", "X"}, RunMode::validate_iso},
        {{"--check-package", "--install", "--verify-installation", "d", "--validate-iso"}, RunMode::validate_iso},
        {{"--install", "--check-package", "--verify-installation", "d"}, RunMode::verify_installation},
        {{"--install", "--check-package"}, RunMode::check_package},
        {{"--install"}, RunMode::install},
        {{"--repair"}, RunMode::install},
        {{"--uninstall", "d"}, RunMode::uninstall},
        {{"--uninstall", "d", "--install"}, RunMode::install},
        {{"--uninstall", "d", "--wizard"}, RunMode::uninstall_wizard},
        {{"--wizard", "--uninstall", "d", "--force"}, RunMode::uninstall_wizard},
        {{"--uninstall", "d", "--wizard", "--install"}, RunMode::install},
        {{"--repair", "--validate-iso"}, RunMode::validate_iso},
        {{"--convert-movie", "a", "b", "c", "d", "e"}, RunMode::movie_worker},
        {{"--convert-movie", "--validate-iso"}, RunMode::movie_worker},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"tessavon-setup"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CommandLine command_line;
        parse_command_line(arguments, command_line);
        // Compares the mode only; the described state is added so that a failure shows which flags
        // led to the choice.
        EXPECT_EQ(choose_run_mode(command_line), c.mode) << describe(command_line);
    }
}

TEST(ParseCommandLine, DefaultsAreThoseOfAnInstallationOnThisHost) {
    CommandLine command_line;
    parse_command_line({"tessavon-setup"}, command_line);
    // A row that expects CommandLine{} compares defaults with defaults and would pass even if one
    // changed. The concrete values here are what hold the defaults in place.
    EXPECT_EQ(command_line.options.platform, host_platform);
    EXPECT_FALSE(command_line.options.desktop_shortcut);
    EXPECT_TRUE(command_line.options.start_menu_shortcut);
    EXPECT_FALSE(command_line.silent);
    // An argument list without even the program path is the wizard with defaults.
    CommandLine empty;
    // The parser must not read the first element without checking that the list has one.
    parse_command_line({}, empty);
    EXPECT_EQ(choose_run_mode(empty), RunMode::wizard);
}

}  // namespace
}  // namespace tessavon::setup
