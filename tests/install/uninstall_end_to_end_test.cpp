// The real tessavon-setup removing a demo installation on this device: what the manifests own goes, the Steam and
// menu entries that start it go, the player's files stay, a folder that is not an installation is refused, and an
// uninstall killed at a sampled file-system call is finished by the next one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "install/destination.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// Preloaded into setup only when run() is given variables. The kill test asserts that this library
// exists because the dynamic loader merely warns about a missing preload and starts the program
// without it.
const fs::path fault_shim = fs::path(TESSAVON_BIN_DIR) / "libtessavon-fault-shim.so";

// Runs a script with sys, json and vdf already imported, so the system's Python needs the vdf
// module. With -c, sys.argv[0] is "-c" and the arguments given here start at sys.argv[1]. A
// non-zero exit is recorded as a failure with the script's output, and the output is returned
// either way.
std::string python(const std::string& script, const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> options = {"-c", "import sys, json, vdf\n" + script};
    options.insert(options.end(), arguments.begin(), arguments.end());
    const ChildRun run = run_child("/usr/bin/python3", options, folder);
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    return run.output;
}

// Each test gets its own scratch folder with a home inside it. install_and_play() builds the
// starting state, uninstall() runs the real program on it, and result() reads the report that run
// left behind. The tests then compare the report with what is actually on disk.
class UninstallEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure or a skip in SetUp keeps the test body from running, so no test starts
        // an installation without the disc or the room for it.
        ASSERT_TRUE(fs::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        if (!testing_support::has_room_for_an_installation(scratch.path()))
            GTEST_SKIP() << testing_support::no_room_for_an_installation;
    }

    ChildRun run(std::vector<std::string> options, std::vector<std::pair<const char*, std::string>> variables = {}) {
        // The scoped variables live in this vector until run() returns. The child has ended by
        // then, so it inherits the changed environment and the test process gets its own back
        // afterwards.
        std::vector<std::unique_ptr<ScopedVariable>> scoped;
        scoped.push_back(std::make_unique<ScopedVariable>("HOME", home.c_str()));
        // The Steam, menu and icon paths below are all expected under .local/share in the home,
        // which is the default when XDG_DATA_HOME is not set. A value from the surrounding session
        // would lead setup to other folders.
        scoped.push_back(std::make_unique<ScopedVariable>("XDG_DATA_HOME", nullptr));
        // Passing any variable is what switches the fault shim on; an ordinary run is started
        // without it.
        if (!variables.empty()) {
            scoped.push_back(std::make_unique<ScopedVariable>("LD_PRELOAD", fault_shim.c_str()));
            std::string sanitizer = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
            // AddressSanitizer stops a program at start when another library is loaded ahead of
            // its runtime, which a preload does. Options already set are kept and joined with a
            // colon: "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
            sanitizer += std::string(sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0";
            scoped.push_back(std::make_unique<ScopedVariable>("ASAN_OPTIONS", sanitizer.c_str()));
        }
        for (const auto& [name, value] : variables)
            scoped.push_back(std::make_unique<ScopedVariable>(name, value.c_str()));
        // Every run writes to the same report path, so a test must look at result() before it
        // starts the next run.
        options.insert(options.end(), {"--report", report.string()});
        return run_child(setup_program, options, scratch.path());
    }

    // Options in more follow the folder, as in "--uninstall <game> --force". Variables are handed
    // on to run(), where a non-empty list also loads the shim.
    ChildRun uninstall(std::vector<std::string> more = {},
                       std::vector<std::pair<const char*, std::string>> variables = {}) {
        std::vector<std::string> options = {"--uninstall", game.string()};
        options.insert(options.end(), more.begin(), more.end());
        return run(options, std::move(variables));
    }

    // Parsed from disk on each call, so it describes the latest run that wrote a report.
    Json result() const { return read_json_file(report); }

    // A Steam user whose library holds two games and an earlier entry for this very folder between them, the
    // installation with its Steam and menu entries, and the player's own files beside and inside it.
    void install_and_play() {
        // Python's open() creates the file but not its folders, so they must exist first.
        fs::create_directories(steam_file.parent_path());
        // Entry "1" needs two levels of escaping: the C++ text yields \" in the JSON, which parses
        // to a plain quote, so Exe holds the launch.sh path inside double quotes. It sits between
        // the two other games so that removing it leaves a gap in the numbering.
        const Json existing = Json::parse(R"({"shortcuts": {
            "0": {"appid": -1000, "AppName": "Emulator", "Exe": "\"/usr/bin/emu\"", "tags": {"0": "retro"}},
            "1": {"AppName": "Tessavon", "Exe": ")" +
                                          ("\\\"" + game.string() + "/launch.sh\\\"") + R"(", "tags": {}},
            "2": {"AppName": "Browser", "Exe": "\"/usr/bin/firefox\"", "LastPlayTime": 1700000000, "tags": {}}}})");
        python("open(sys.argv[1], 'wb').write(vdf.binary_dumps(json.loads(sys.argv[2])))",
               {steam_file.string(), existing.dump()}, scratch.path());
        // What Steam's library must be once the game is gone: the two other games, numbered as Steam numbers them.
        Json others = Json::object();
        // Entry "0" keeps its number and entry "2" becomes "1". The file is written by the same
        // vdf library as the starting one, so the tests can compare bytes instead of parsed
        // values.
        others["0"] = existing.at("shortcuts").at("0");
        others["1"] = existing.at("shortcuts").at("2");
        python("open(sys.argv[1], 'wb').write(vdf.binary_dumps({'shortcuts': json.loads(sys.argv[2])}))",
               {(scratch / "expected.vdf").string(), others.dump()}, scratch.path());

        const ChildRun installed = run({"--install", "--iso", (demo_folder / "Tessavon.iso").string(), "--destination",
                                        game.string(), "--add-to-steam", "--menu-entry"});
        ASSERT_EQ(installed.exit_code, 0u) << installed.output << file_text(report);
        ASSERT_TRUE(fs::exists(menu));
        ASSERT_TRUE(fs::exists(icon));
        // One file lies at the top and one below data, so both the game folder and the data folder
        // hold something that an uninstall must leave alone.
        write_file(game / "notes.txt", std::string_view("the player's notes\n"));
        write_file(game / "data/saves/slot1.sav", std::string_view("a save\n"));
    }

    // Members are initialised in the order they are declared, and each path is built from the ones
    // above it: scratch, then home, then game and the entry files. Moving one above its source
    // would read a path that is not constructed yet.
    ScratchFolder scratch;
    fs::path home = scratch / "home";
    fs::path game = home / "Games/Tessavon";
    fs::path report = scratch / "report.json";
    fs::path steam_file = home / ".local/share/Steam/userdata/77777/config/shortcuts.vdf";
    fs::path menu = home / ".local/share/applications/tessavon.desktop";
    fs::path icon = home / ".local/share/icons/hicolor/scalable/apps/tessavon.svg";
};

// The files in a folder, relative and with "/", sorted.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& [name, entry] : snapshot_tree(folder)) {
        // Folders are left out, so an empty folder does not show in the list. Tests that care
        // about folders check them with fs::exists or compare whole snapshots.
        if (entry.kind != fs::file_type::directory) files.push_back(fs::path(name).generic_string());
    }
    return files;
}

TEST_F(UninstallEndToEndTest, OwnedFilesAndEntriesGoAndThePlayersFilesAndChangedFilesStay) {
    install_and_play();
    // Both documents are read before the uninstall because it deletes them along with the
    // installation.
    const Json manifest = read_json_file(game / "data/manifest.json");
    const std::size_t program_files = read_json_file(game / "installation.json").at("files").size();
    // Asset paths in the manifest are relative to the data folder, hence the prefix. Paths in
    // installation.json are relative to the game folder and are used without one.
    const std::string changed = "data/" + manifest.at("assets").at(0).at("path").get<std::string>();
    write_file(game / changed, std::string_view("changed by the player\n"));
    const std::string deleted = "data/" + manifest.at("assets").at(1).at("path").get<std::string>();
    fs::remove(game / deleted);

    const ChildRun removed = uninstall();
    ASSERT_EQ(removed.exit_code, 0u) << removed.output << file_text(report);
    // "kept" lists owned files left because their content changed, while "stayed" lists every file
    // still in the folder, the player's own included.
    EXPECT_EQ(result().at("kept"), Json::array({changed}));
    // The vectors are compared in order, so this list relies on the first asset's path sorting
    // before "saves/".
    const std::vector<std::string> stayed = {changed, "data/saves/slot1.sav", "notes.txt"};
    EXPECT_EQ(result().at("stayed"), Json(stayed));
    EXPECT_EQ(files_in(game), stayed);
    // Two assets are not counted: the changed one was kept and the deleted one was already gone.
    // With 10 assets and 6 program files the report would say 14.
    EXPECT_EQ(result().at("removed_files"), manifest.at("assets").size() - 2 + program_files);
    // The order counts here too: the Steam file first, then the menu entry, then its icon.
    EXPECT_EQ(result().at("removed_shortcuts"), (Json{steam_file.string(), menu.string(), icon.string()}));
    EXPECT_EQ(result().at("warnings"), Json::array());
    EXPECT_FALSE(fs::exists(menu));
    EXPECT_FALSE(fs::exists(icon));
    // The other games keep their bytes; only the numbering after the removed entry moves down.
    EXPECT_EQ(file_text(steam_file), file_text(scratch / "expected.vdf"));

    // The metadata is gone with the installation: the folder is the player's now.
    const ChildRun again = uninstall();
    // A second run is refused like a run on any foreign folder, and it must not touch the files
    // that stayed.
    EXPECT_EQ(again.exit_code, 1u);
    EXPECT_EQ(result().at("error"), "This folder is not a Tessavon installation made by this setup: " + game.string());
    EXPECT_EQ(files_in(game), stayed);
}

TEST_F(UninstallEndToEndTest, ForceRemovesChangedOwnedFilesAndAnEmptiedFolderGoes) {
    install_and_play();
    // With the player's files gone, only owned files are left, so nothing but the changed program
    // file could keep the folder alive.
    fs::remove(game / "notes.txt");
    fs::remove_all(game / "data/saves");
    const std::string program = read_json_file(game / "installation.json").at("files").at(0).at("path");
    write_file(game / program, std::string_view("changed by the player\n"));
    // With --force the changed file is removed as well and must not appear under "kept".
    const ChildRun removed = uninstall({"--force"});
    ASSERT_EQ(removed.exit_code, 0u) << removed.output << file_text(report);
    EXPECT_EQ(result().at("kept"), Json::array());
    EXPECT_EQ(result().at("stayed"), Json::array());
    EXPECT_FALSE(fs::exists(game));
    // Only the installation's own folder goes. Its parent may hold other games and stays, even
    // though it is empty here.
    EXPECT_TRUE(fs::exists(game.parent_path()));
}

TEST_F(UninstallEndToEndTest, AFolderThatIsNotAnInstallationIsRefusedAndNothingChanges) {
    // make fills an empty game folder, and name is printed with a failure to tell which case it
    // was.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a folder of the player's",
         [](const fs::path& folder) {
             // File names found in an installation are not enough: without installation.json the
             // folder is refused.
             write_file(folder / "data/manifest.json", std::string_view("{}\n"));
             write_file(folder / "tessavon.exe", std::string_view("mine"));
         }},
        {"another product's metadata",
         [](const fs::path& folder) {
             // This document parses and has a file list, so it is the product name that sets it
             // apart from an installation of this setup.
             write_file(folder / "installation.json",
                        std::string_view(R"({"format": 1, "product": "Other", "files": []})"
                                         "\n"));
         }},
        {"metadata that is not JSON",
         [](const fs::path& folder) { write_file(folder / "installation.json", std::string_view("not json")); }},
        {"metadata that is a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "installation.json/inside"); }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so no file of an earlier case can influence the
        // refusal.
        fs::remove_all(game);
        fs::create_directories(game);
        c.make(game);
        const TreeSnapshot before = snapshot_tree(game);
        const ChildRun refused = uninstall();
        EXPECT_EQ(refused.exit_code, 1u) << c.name;
        EXPECT_EQ(result().at("error"),
                  "This folder is not a Tessavon installation made by this setup: " + game.string())
            << c.name;
        // The snapshot covers the whole tree, so a file that the refused run added and left behind
        // would fail this as surely as one it removed.
        EXPECT_EQ(snapshot_tree(game), before) << c.name;
    }
    // A folder that does not exist gets the same refusal, and the attempt must not create it.
    fs::remove_all(game);
    EXPECT_EQ(uninstall().exit_code, 1u);
    EXPECT_EQ(result().at("error"), "This folder is not a Tessavon installation made by this setup: " + game.string());
    EXPECT_FALSE(fs::exists(game));
}

TEST_F(UninstallEndToEndTest, TheMenuEntrysUninstallActionRunsTheInstallationsCopyOfSetup) {
    install_and_play();
    const std::string copy = (game / "tessavon-setup").string();
    // The menu entry starts the installed copy, so that copy has to be byte for byte the program
    // under test.
    EXPECT_EQ(file_text(game / "tessavon-setup"), file_text(setup_program));
    const std::string entry = file_text(menu);
    const ChildRun valid = run_child("/usr/bin/desktop-file-validate", {menu.string()}, scratch.path());
    EXPECT_EQ(valid.exit_code, 0u) << valid.output;
    // Header, name and command are searched as one text, which also fixes their order and leaves
    // the match ending right where the command begins.
    const std::string action = "[Desktop Action uninstall]\nName=Uninstall Tessavon\nExec=";
    const std::size_t start = entry.find(action);
    // This has to be fatal: the position is used below to cut out the command, and npos would give
    // a meaningless offset.
    ASSERT_NE(start, std::string::npos) << entry;
    EXPECT_NE(entry.find("\nActions=uninstall;\n"), std::string::npos) << entry;
    const std::size_t exec = start + action.size();
    const std::string command = entry.substr(exec, entry.find('\n', exec) - exec);
    // Every argument has its own quotes, so a path with spaces stays one argument.
    const std::string silent = "\"" + copy + "\" \"--uninstall\" \"" + game.string() + "\"";
    EXPECT_EQ(command, silent + " \"--wizard\"");
    // Desktop entries quote as the shell's double quotes do, so the shell runs the command as a desktop would;
    // the action's window is driven by the wizard view's tests, here the same copy runs without it.
    ScopedVariable home_variable("HOME", home.c_str());
    const ChildRun removed = run_child("/bin/sh", {"-c", silent}, scratch.path());
    EXPECT_EQ(removed.exit_code, 0u) << removed.output;
    // The running copy deletes its own executable, since tessavon-setup is not among the files
    // left. Linux allows this because the open file lives on until the process ends.
    EXPECT_EQ(files_in(game), (std::vector<std::string>{"data/saves/slot1.sav", "notes.txt"}));
    EXPECT_FALSE(fs::exists(menu));
}

TEST_F(UninstallEndToEndTest, AnUninstallKilledAtASampledFileSystemCallIsFinishedByTheNextOne) {
    ASSERT_TRUE(fs::is_regular_file(fault_shim)) << "the fault shim is built with the tests";
    install_and_play();
    // The installation and its entries are saved before the first uninstall so that every sample
    // below can start from the same state without installing again.
    const fs::path installed = scratch / "installed";
    const fs::path steam_before = scratch / "steam-before.vdf";
    fs::copy(game, installed, fs::copy_options::recursive);
    fs::copy_file(steam_file, steam_before);
    fs::copy_file(menu, scratch / "menu-before");
    fs::copy_file(icon, scratch / "icon-before");
    const fs::path tally = scratch / "tally";
    // An undisturbed uninstall under the shim gives two references: the number of calls to sample
    // from, and the files that any finished uninstall must leave.
    ASSERT_EQ(uninstall({}, {{"TESSAVON_FAULT_TALLY", tally.string()}}).exit_code, 0u) << file_text(report);
    const long total = std::stol(file_text(tally));
    const std::vector<std::string> finished = files_in(game);
    ASSERT_EQ(finished, (std::vector<std::string>{"data/saves/slot1.sav", "notes.txt"}));

    // The fixed seed makes the samples repeat from run to run as long as the tally and the
    // standard library stay the same.
    std::mt19937 random(20270103u);
    std::string failures;
    int stopped = 0;
    for (int sample = 0; sample < 8; ++sample) {
        const long call = std::uniform_int_distribution<long>(1, total)(random);
        // Even samples stop before the call and odd ones after it, four of each, for example "37
        // before" and then "52 after".
        const std::string point = std::to_string(call) + (sample % 2 == 0 ? " before" : " after");
        // The folder is removed first because fs::copy reports an error for files that already
        // exist. The entry files may or may not have survived the last sample, so they are
        // overwritten.
        fs::remove_all(game);
        fs::copy(installed, game, fs::copy_options::recursive);
        fs::copy_file(steam_before, steam_file, fs::copy_options::overwrite_existing);
        fs::copy_file(scratch / "menu-before", menu, fs::copy_options::overwrite_existing);
        fs::copy_file(scratch / "icon-before", icon, fs::copy_options::overwrite_existing);
        const ChildRun killed = uninstall({}, {{"TESSAVON_FAULT_POINT", point}});
        // A child killed by SIGKILL is reported as 128 + 9 = 137. A run that ended by itself has
        // another code and is not counted.
        if (killed.exit_code == 128 + SIGKILL) ++stopped;
        std::error_code ignored;
        // A lock file left by the killed run would show up in files_in when no second uninstall
        // follows.
        fs::remove(game / ".tessavon-setup.lock", ignored);
        // While installation.json exists the next uninstall must accept the folder and finish.
        // Once it is gone another run would be refused, so the killed run must already have done
        // everything the checks below ask for.
        if (fs::exists(game / "installation.json")) {
            const ChildRun again = uninstall();
            if (again.exit_code != 0) failures += point + ": the next uninstall failed: " + file_text(report) + "\n";
        }
        // Problems are collected instead of asserted, so all eight samples run and each message
        // names its stopping point.
        if (files_in(game) != finished) failures += point + ": left " + testing::PrintToString(files_in(game)) + "\n";
        if (file_text(steam_file) != file_text(scratch / "expected.vdf")) failures += point + ": Steam entry left\n";
        if (fs::exists(menu) || fs::exists(icon)) failures += point + ": menu entry left\n";
    }
    EXPECT_EQ(failures, "");
    // At least five of the eight runs must really have been killed; otherwise the test would
    // mostly be checking ordinary uninstalls.
    EXPECT_GT(stopped, 4) << "most sampled calls must be reached";
}

}  // namespace
}  // namespace tessavon::setup
