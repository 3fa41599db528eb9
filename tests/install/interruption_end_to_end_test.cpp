// The real tessavon-setup stopped the ways installations get stopped: killed at a seeded sample of its file-system
// calls in an update, an identical reinstall and a fresh installation, interrupted by SIGINT and SIGTERM in the
// resource and movie stages, and killed while its movie workers run. After each the folder must recover.
//
// The sample size and seed come from TESSAVON_FAULT_SAMPLE (points per installation kind, or "all") and
// TESSAVON_FAULT_SEED; the defaults keep the run short, a larger sweep is run by hand.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/sha256.h"
#include "install/destination.h"
#include "platform/process.h"
#include "support/build_outputs.h"
#include "support/installation_room.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

const fs::path fault_shim = fs::path(TESSAVON_BIN_DIR) / "libtessavon-fault-shim.so";

struct Environment {
    Environment(std::vector<std::pair<const char*, std::string>> variables = {}, std::vector<std::string> wrapper = {})
        : variables(std::move(variables)), wrapper(std::move(wrapper)) {}
    std::vector<std::pair<const char*, std::string>> variables;
    std::vector<std::string> wrapper;  // a program that starts setup, "nohup" for one
};

struct SetupRun {
    std::uint32_t exit_code = 0;
    std::string output;
};

// Runs setup with the shim preloaded and the given variables, to its end; `while_running` is called every few
// milliseconds with the child's id until it returns false or the child ends.
SetupRun run_setup(const std::vector<std::string>& options, const Environment& environment,
              const std::function<bool(int)>& while_running = {}) {
    std::string sanitizer = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    // The shim comes before the sanitizer runtime in the load order; that is harmless here.
    sanitizer += std::string(sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0";
    std::vector<std::unique_ptr<ScopedVariable>> scoped;
    scoped.push_back(std::make_unique<ScopedVariable>("LD_PRELOAD", fault_shim.c_str()));
    scoped.push_back(std::make_unique<ScopedVariable>("ASAN_OPTIONS", sanitizer.c_str()));
    for (const auto& [name, value] : environment.variables)
        scoped.push_back(std::make_unique<ScopedVariable>(name, value.c_str()));
    std::vector<std::string> arguments = environment.wrapper;
    arguments.push_back(setup_program.string());
    arguments.insert(arguments.end(), options.begin(), options.end());
    const fs::path program = environment.wrapper.empty() ? setup_program : fs::path(environment.wrapper.front());
    platform::ChildProcess child(program, arguments, fs::temp_directory_path());
    scoped.clear();
    SetupRun run;
    bool watching = static_cast<bool>(while_running);
    while (!child.wait_for_exit(watching ? 2ms : 50ms)) {
        child.collect_output(run.output, 1 << 20);
        if (watching) watching = while_running(child.id());
    }
    child.collect_output(run.output, 1 << 20);
    run.exit_code = child.exit_code();
    return run;
}

// Movie workers whose output folder lies in `destination`, found by their command lines.
std::vector<int> workers_in(const fs::path& destination) {
    std::vector<int> found;
    const std::string folder = (destination / "data").string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line;
        try {
            std::ifstream stream(entry.path() / "cmdline", std::ios::binary);
            line.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            continue;  // the process ended while we read
        }
        if (line.find("--convert-movie") != std::string::npos && line.find(folder) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// True once no worker of `destination` runs any more, waiting at most `limit`.
bool workers_gone(const fs::path& destination, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!workers_in(destination).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string digest_of(const fs::path& file) { return sha256_hex(read_file(file)); }

// Makes an installation look like one of an earlier version of setup: some owned files hold other content that the
// manifests list, a movie set must be converted again, each manifest lists an obsolete file, and the user has a
// file of their own in the folder.
void age_installation(const fs::path& folder) {
    Json manifest = read_json_file(folder / "data/manifest.json");
    int changed = 0;
    for (Json& asset : manifest.at("assets")) {
        const std::string path = asset.at("path").get<std::string>();
        const bool movie_text = path.ends_with(".txt") && path.starts_with("media/movies/");
        if (!movie_text && (changed >= 4 || path.starts_with("media/movies/"))) continue;
        if (!movie_text) ++changed;
        const fs::path file = folder / "data" / path;
        write_file(file, std::string_view(movie_text ? "tessavon-movie-5\nan older descriptor\n"
                                                     : "an older version of " + path));
        asset["bytes"] = fs::file_size(file);
        asset["sha256"] = digest_of(file);
        if (movie_text) break;  // one movie set is enough
    }
    write_file(folder / "data/old/obsolete.bin", std::string_view("obsolete data"));
    manifest.at("assets").push_back(Json{{"path", "old/obsolete.bin"},
                                         {"archive", "OS.FAT"},
                                         {"member", "gone"},
                                         {"bytes", 13},
                                         {"sha256", digest_of(folder / "data/old/obsolete.bin")}});
    write_file(folder / "data/manifest.json", to_json_text(manifest));

    Json metadata = read_json_file(folder / "installation.json");
    Json& files = metadata.at("files");
    const fs::path program = folder / files.at(0).at("path").get<std::string>();
    const fs::perms perms = fs::status(program).permissions();
    write_file(program, std::string_view("an older runtime file\n"));
    fs::permissions(program, perms);
    files.at(0)["bytes"] = fs::file_size(program);
    files.at(0)["sha256"] = digest_of(program);
    write_file(folder / "old-tool", std::string_view("an obsolete program file\n"));
    files.push_back(Json{{"path", "old-tool"}, {"bytes", 25}, {"sha256", digest_of(folder / "old-tool")}});
    write_file(folder / "installation.json", to_json_text(metadata));
    write_file(folder / "notes.txt", std::string_view("the user's own notes\n"));
}

void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    if (fs::exists(from)) fs::copy(from, to, fs::copy_options::recursive);
}

// Every name that an interrupted run may leave and a finished one never does.
std::vector<std::string> leftovers(const TreeSnapshot& tree) {
    std::vector<std::string> found;
    for (const auto& [name, entry] : tree) {
        if (name.find(".tessavon-backup-") != std::string::npos || name.find(".tessavon-partial") != std::string::npos ||
            name.find(".tessavon-setup.") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

struct Point {
    long call;
    bool after;
};

// Distinct calls from 1 to `total`, each stopped before or after; all of them with "all".
std::vector<Point> sample_points(long total, unsigned seed) {
    const char* size = std::getenv("TESSAVON_FAULT_SAMPLE");
    std::vector<Point> points;
    if (size != nullptr && std::string(size) == "all") {
        for (long call = 1; call <= total; ++call) points.push_back({call, false}), points.push_back({call, true});
        return points;
    }
    const long count = std::min<long>(size != nullptr ? std::atol(size) : 8, 2 * total);
    std::mt19937 random(seed);
    std::set<std::pair<long, bool>> taken;
    while (static_cast<long>(taken.size()) < count) {
        taken.insert({std::uniform_int_distribution<long>(1, total)(random), random() % 2 == 1});
    }
    for (const auto& [call, after] : taken) points.push_back({call, after});
    return points;
}

unsigned sample_seed() {
    const char* seed = std::getenv("TESSAVON_FAULT_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::atol(seed)) : 20261221u;
}

class InterruptionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(demo_folder / "Tessavon.iso")) << "the demo disc is built with the tests";
        ASSERT_TRUE(fs::is_regular_file(fault_shim)) << "the fault shim is built with the tests";
        if (!testing_support::has_room_for_an_installation(scratch.path()))
            GTEST_SKIP() << testing_support::no_room_for_an_installation;
    }

    std::vector<std::string> install_options(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> options = {"--install", "--iso",      (demo_folder / "Tessavon.iso").string(),
                                            "--destination", destination.string(), "--platform",
                                            "steamdeck",     "--report",  report.string()};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }

    SetupRun install(const Environment& environment = {}) { return run_setup(install_options(), environment); }

    // The folder before the run (`before`, missing for a fresh installation) and after an uninterrupted one.
    struct Kind {
        std::string name;
        fs::path before;
        TreeSnapshot finished;
    };

    Kind make_kind(const std::string& name, const std::function<void(const fs::path&)>& prepare) {
        Kind kind{name, scratch / ("before-" + name), {}};
        prepare(kind.before);
        copy_tree(kind.before, destination);
        SetupRun run = install();
        EXPECT_EQ(run.exit_code, 0u) << name << ": " << run.output << file_text(report);
        kind.finished = snapshot_tree(destination);
        return kind;
    }

    std::vector<Kind> installation_kinds() {
        std::vector<Kind> kinds;
        kinds.push_back(make_kind("fresh", [](const fs::path&) {}));
        const fs::path installed = scratch / "before-reinstall";
        kinds.push_back(make_kind("reinstall", [&](const fs::path& before) { copy_tree(destination, before); }));
        kinds.push_back(make_kind("update", [&](const fs::path& before) {
            copy_tree(installed, before);
            age_installation(before);
        }));
        return kinds;
    }

    // What a user does after an interruption: removes the stale lock, runs setup again. The folder must then be
    // exactly what an uninterrupted run makes of it; returns what differs, empty when it recovered.
    // With `recovery_point`, the run that recovers is itself killed at that call first, and the one after it
    // must still finish.
    std::string recover_and_compare(const Kind& kind, const std::string& what, long recovery_point = 0) {
        std::string failures;
        if (!workers_gone(destination, 1000ms)) failures += what + ": a movie worker outlived setup\n";
        workers_gone(destination, 10000ms);
        std::error_code ignored;
        fs::remove(destination / ".tessavon-setup.lock", ignored);
        if (recovery_point > 0) {
            install({{{"TESSAVON_FAULT_POINT", std::to_string(recovery_point) + " after"}}});
            workers_gone(destination, 10000ms);
            fs::remove(destination / ".tessavon-setup.lock", ignored);
        }
        const SetupRun again = install();
        if (again.exit_code != 0) return failures + what + ": the next run failed: " + file_text(report) + "\n";
        const SetupRun verified = run_setup({"--verify-installation", (destination / "data").string()}, {});
        if (verified.exit_code != 0) failures += what + ": --verify-installation refuses the folder\n";
        const TreeSnapshot after = snapshot_tree(destination);
        for (const std::string& name : leftovers(after)) failures += what + ": left behind " + name + "\n";
        // Every file that existed before is its old self or its new version: exactly the uninterrupted outcome.
        if (after != kind.finished) {
            failures += what + ": the folder differs from an uninterrupted run's\n";
            for (const auto& [name, entry] : after) {
                auto expected = kind.finished.find(name);
                if (expected == kind.finished.end() || expected->second != entry) failures += "  changed " + name + "\n";
            }
            for (const auto& [name, entry] : kind.finished) {
                if (!after.contains(name)) failures += "  missing " + name + "\n";
            }
        }
        return failures;
    }

    ScratchFolder scratch;
    fs::path destination = scratch / "game";
    fs::path report = scratch / "report.json";
};

TEST_F(InterruptionEndToEndTest, AKillAtAnySampledFileSystemCallLeavesAFolderTheNextRunFinishes) {
    const unsigned seed = sample_seed();
    std::vector<Kind> kinds = installation_kinds();
    long tried = 0;
    long stopped = 0;
    long failed = 0;
    std::string failures;
    for (const Kind& kind : kinds) {
        copy_tree(kind.before, destination);
        const fs::path tally = scratch / "tally";
        SetupRun counted = install({{{"TESSAVON_FAULT_TALLY", tally.string()}}});
        ASSERT_EQ(counted.exit_code, 0u) << kind.name << ": " << file_text(report);
        const long total = std::stol(file_text(tally));
        ASSERT_GT(total, 0) << kind.name;
        for (const Point& point : sample_points(total, seed + static_cast<unsigned>(tried))) {
            ++tried;
            const std::string what = kind.name + " stopped " + (point.after ? "after" : "before") + " call " +
                                     std::to_string(point.call) + " of " + std::to_string(total);
            copy_tree(kind.before, destination);
            const SetupRun interrupted =
                install({{{"TESSAVON_FAULT_POINT", std::to_string(point.call) + (point.after ? " after" : " before")}}});
            // A run whose calls came out fewer (threads) finishes; either way the folder must end as it should.
            long recovery_point = 0;
            if (interrupted.exit_code == 128 + SIGKILL) {
                ++stopped;
                // Every third time the recovering run is stopped too, somewhere in its first calls.
                if (stopped % 3 == 0) recovery_point = 1 + (point.call * 7919) % 200;
            } else if (interrupted.exit_code != 0) {
                failures += what + ": exit code " + std::to_string(interrupted.exit_code) + " " + file_text(report);
                ++failed;
                continue;
            }
            const std::string point_failures =
                recover_and_compare(kind,
                                    what + (recovery_point > 0
                                                ? ", its recovery stopped after call " + std::to_string(recovery_point)
                                                : std::string()),
                                    recovery_point);
            if (!point_failures.empty()) ++failed;
            failures += point_failures;
        }
    }
    std::cout << "fault points tried: " << tried << ", stopped there: " << stopped << ", recovered: " << tried - failed
              << ", seed " << seed << "\n";
    EXPECT_EQ(failures, "");
    EXPECT_GT(stopped, tried / 2) << "most sampled calls must be reached";
}

TEST_F(InterruptionEndToEndTest, InterruptsInTheResourceAndMovieStagesCancelAndLeaveTheFolderAsItWas) {
    struct Case {
        const char* name;
        int signal;
        const char* at;  // the --progress text after which setup receives the signal
        bool again;      // and again at every file-system call of the rollback that follows
    };
    const Case cases[] = {
        {"SIGINT in the resource stage", SIGINT, "Install game resources: /archive/music/", false},
        {"SIGTERM in the resource stage", SIGTERM, "Install game resources: /archive/stream/", false},
        {"SIGHUP in the resource stage", SIGHUP, "Install game resources: /archive/text/", false},
        {"SIGINT in the movie stage", SIGINT, "Preparing movie: ", false},
        {"SIGTERM in the movie stage", SIGTERM, "Preparing movie: ", false},
        {"SIGTERM repeated through the rollback", SIGTERM, "Install game resources: /archive/voice/", true},
        {"SIGINT repeated through the movie stage's rollback", SIGINT, "Preparing movie: ", true},
    };
    std::vector<Kind> kinds = installation_kinds();
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            const std::string what = kind.name + ", " + c.name;
            if (kind.name == "reinstall" && std::string(c.at).starts_with("Preparing movie")) continue;  // none
            copy_tree(kind.before, destination);
            const TreeSnapshot before = fs::exists(destination) ? snapshot_tree(destination) : TreeSnapshot{};
            const SetupRun run = run_setup(install_options({"--progress"}),
                                      {{{"TESSAVON_FAULT_SIGNAL", std::to_string(c.signal) + " " + c.at},
                                        {"TESSAVON_FAULT_SIGNAL_AGAIN", c.again ? "1" : "0"},
                                        {"TESSAVON_FAULT_WORKER_PAUSE_MS", "300"}}});
            EXPECT_EQ(run.exit_code, 1u) << what << "\n" << run.output;
            EXPECT_NE(run.output.find(c.at), std::string::npos) << what;
            EXPECT_EQ(read_json_file(report).at("error"),
                      "Installation cancelled. Your existing installation is preserved.")
                << what;
            // A destination folder that the run made goes with everything else.
            EXPECT_EQ(fs::exists(destination), kind.name != "fresh") << what;
            TreeSnapshot after = fs::exists(destination) ? snapshot_tree(destination) : TreeSnapshot{};
            EXPECT_EQ(after, before) << what << "\n" << describe(after);
            EXPECT_TRUE(workers_in(destination).empty()) << what;
        }
    }
}

TEST_F(InterruptionEndToEndTest, AnInterruptInheritedAsIgnoredStaysIgnored) {
    // Started through nohup, setup inherits SIGHUP ignored: the request does not stop the installation.
    const SetupRun run = run_setup(install_options({"--progress"}),
                              {{{"TESSAVON_FAULT_SIGNAL", std::to_string(SIGHUP) + " Install game resources: "}},
                               {"/usr/bin/nohup"}});
    EXPECT_EQ(run.exit_code, 0u) << file_text(report);
    EXPECT_EQ(read_json_file(report).at("success"), true);
}

TEST_F(InterruptionEndToEndTest, AKilledSetupLeavesNoWorkerRunningASecondLater) {
    bool killed = false;
    // Workers that sleep at their start stay long enough to be seen; setup is killed as soon as one is.
    const SetupRun run = run_setup(install_options(), {{{"TESSAVON_FAULT_WORKER_PAUSE_MS", "3000"}}}, [&](int setup) {
        if (workers_in(destination).empty()) return true;
        ::kill(setup, SIGKILL);
        killed = true;
        return false;
    });
    ASSERT_TRUE(killed) << "no worker was seen: " << run.output;
    EXPECT_EQ(run.exit_code, 128u + SIGKILL);
    EXPECT_TRUE(workers_gone(destination, 1000ms));
    EXPECT_TRUE(fs::exists(destination / ".tessavon-setup.journal"));
    fs::remove(destination / ".tessavon-setup.lock");
    const SetupRun again = install();
    EXPECT_EQ(again.exit_code, 0u) << file_text(report);
    EXPECT_EQ(read_json_file(report).at("warnings"),
              Json::array({"Setup found an interrupted installation in this folder and put back what it had changed"}));
    EXPECT_EQ(read_json_file(report).at("converted_movies"), 4);
    EXPECT_TRUE(leftovers(snapshot_tree(destination)).empty());
}

}  // namespace
}  // namespace tessavon::setup

namespace tessavon::setup {
namespace {

// One injected failure of a file-system call (the shim's TESSAVON_FAULT_FAIL) instead of a stop: the run must end
// with a true report, and the next one must find a folder it can use, with nothing of setup's left behind.
class SingleFaultEndToEndTest : public InterruptionEndToEndTest {
protected:
    void SetUp() override {
        InterruptionEndToEndTest::SetUp();
        fs::create_directories(home / "Desktop");
    }

    SetupRun install_with(const std::string& faults, const std::vector<std::string>& more = {}) {
        std::vector<std::pair<const char*, std::string>> variables = {
            {"HOME", home.string()}, {"XDG_DATA_HOME", (home / "share").string()},
            {"XDG_DESKTOP_DIR", (home / "Desktop").string()}, {"XDG_CONFIG_HOME", (home / "config").string()}};
        if (!faults.empty()) variables.push_back({"TESSAVON_FAULT_FAIL", faults});
        return run_setup(install_options(more), Environment(variables));
    }

    // The number of calls a rule matches in an uninterrupted run, through the shim's tally.
    long matching_calls(const std::string& rule, const std::vector<std::string>& more = {}) {
        const fs::path tally = scratch / "tally";
        std::vector<std::string> options = install_options(more);
        const SetupRun run =
            run_setup(options, Environment({{"TESSAVON_FAULT_FAIL", rule}, {"TESSAVON_FAULT_TALLY", tally.string()}}));
        EXPECT_EQ(run.exit_code, 0u) << file_text(report);
        const std::string text = file_text(tally);
        return std::stol(text.substr(text.find('\n') + 1));
    }

    Json warnings() const { return read_json_file(report).at("warnings"); }

    fs::path home = scratch / "home";
};

std::vector<std::string> names_below(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        names.push_back(entry.path().lexically_relative(folder).string());
    return names;
}

TEST_F(SingleFaultEndToEndTest, AJournalThatCannotBeCreatedIsNotLeftBehindNorReportedByTheNextRun) {
    for (const char* error : {"ENOSPC", "EIO"}) {
        fs::remove_all(destination);
        const SetupRun failed = install_with(std::string("pwrite .tessavon-setup.journal 1 ") + error);
        EXPECT_EQ(failed.exit_code, 1u) << error;
        const std::string message = read_json_file(report).at("error").get<std::string>();
        EXPECT_TRUE(message.starts_with("Cannot write " + (destination / ".tessavon-setup.journal").string() + ": "))
            << message;
        // The folder was made by this run, and is empty again.
        EXPECT_FALSE(fs::exists(destination)) << error << ": " << testing::PrintToString(names_below(destination));
        const SetupRun again = install_with("");
        EXPECT_EQ(again.exit_code, 0u) << file_text(report);
        EXPECT_EQ(warnings(), Json::array()) << error;
    }
}

TEST_F(SingleFaultEndToEndTest, ABackupThatCouldNotBeRemovedIsRemovedByTheNextRunWhichSaysSo) {
    ASSERT_EQ(install_with("").exit_code, 0u) << file_text(report);
    age_installation(destination);
    const SetupRun update = install_with("remove .tessavon-backup- 1 EIO;unlink .tessavon-backup- 1 EIO");
    ASSERT_EQ(update.exit_code, 0u) << file_text(report);
    ASSERT_EQ(warnings().size(), 1u) << warnings();
    EXPECT_TRUE(warnings().at(0).get<std::string>().starts_with(
        "Installed successfully, but a previous-file backup could not be removed: "))
        << warnings();
    std::vector<std::string> left = leftovers(snapshot_tree(destination));
    ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);

    const SetupRun again = install_with("");
    ASSERT_EQ(again.exit_code, 0u) << file_text(report);
    EXPECT_EQ(warnings(), Json::array({"Setup removed a previous-file backup that an earlier installation left "
                                       "behind: " + (destination / left.front()).string()}));
    EXPECT_TRUE(leftovers(snapshot_tree(destination)).empty());
    // A file of the user's that only looks like a backup, beside none of setup's files, is theirs.
    const std::string lookalike = "notes.txt.tessavon-backup-{0123ABCD-0000-4000-8000-00000000BEEF}";
    write_file(destination / lookalike, std::string_view("mine"));
    ASSERT_EQ(install_with("").exit_code, 0u) << file_text(report);
    EXPECT_EQ(warnings(), Json::array());
    EXPECT_TRUE(fs::exists(destination / lookalike));
}

// The search for earlier runs' backups reads the data folders only when their check found a name like one there:
// a backup left beside a data file is still found and removed.
TEST_F(SingleFaultEndToEndTest, ABackupLeftBesideADataFileIsRemovedByTheNextRun) {
    ASSERT_EQ(install_with("").exit_code, 0u) << file_text(report);
    const Json manifest = read_json_file(destination / "data" / "manifest.json");
    const fs::path data_file = destination / "data" / manifest.at("assets").at(0).at("path").get<std::string>();
    fs::path backup = data_file;
    backup += ".tessavon-backup-{0123ABCD-0000-4000-8000-00000000FACE}";
    write_file(backup, std::string_view("an earlier run's"));
    ASSERT_EQ(install_with("").exit_code, 0u) << file_text(report);
    EXPECT_EQ(warnings(), Json::array({"Setup removed a previous-file backup that an earlier installation left "
                                       "behind: " +
                                       backup.string()}));
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(data_file));
}

TEST_F(SingleFaultEndToEndTest, AJournalThatCouldNotBeRemovedIsWarnedAboutAndFinishedSilentlyByTheNextRun) {
    const SetupRun installed = install_with("unlink .tessavon-setup.journal 1 EIO");
    ASSERT_EQ(installed.exit_code, 0u) << file_text(report);
    EXPECT_EQ(warnings(), Json::array({"Installed successfully, but the installation journal could not be removed: "
                                       "Cannot remove " +
                                       (destination / ".tessavon-setup.journal").string() +
                                       ": Input/output error"}));
    EXPECT_TRUE(fs::exists(destination / ".tessavon-setup.journal"));
    const SetupRun again = install_with("");
    ASSERT_EQ(again.exit_code, 0u) << file_text(report);
    EXPECT_EQ(warnings(), Json::array());
    EXPECT_TRUE(leftovers(snapshot_tree(destination)).empty());
}

TEST_F(SingleFaultEndToEndTest, ACommitRecordWhoseFlushFailsIsTakenBackBeforeTheRollback) {
    // An update whose commit record cannot be flushed, and whose rollback then cannot put one file back: the journal
    // kept for the next run must not say that the installation was committed, or that run would delete the backup
    // of the very file that was not put back.
    ASSERT_EQ(install_with("").exit_code, 0u) << file_text(report);
    age_installation(destination);
    const fs::path before = scratch / "before-update";
    copy_tree(destination, before);
    const TreeSnapshot old = snapshot_tree(destination);
    const long flushes = matching_calls("fdatasync .tessavon-setup.journal 1000000000 EIO");
    ASSERT_GT(flushes, 1);
    copy_tree(before, destination);
    const SetupRun failed = install_with("fdatasync .tessavon-setup.journal " + std::to_string(flushes) +
                                         " EIO;rename .tessavon-backup- 1 EIO");
    EXPECT_EQ(failed.exit_code, 1u);
    EXPECT_TRUE(read_json_file(report).at("error").get<std::string>().starts_with(
        "Setup could not finish restoring the previous installation."))
        << file_text(report);
    ASSERT_TRUE(fs::exists(destination / ".tessavon-setup.journal"));

    // A run that recovers the folder and then stops at a check: the folder must be the one before the update.
    const fs::path cache = scratch / "cache";
    fs::create_directories(cache / "media/movies");
    fs::create_symlink("/", cache / "media/movies/link");
    const SetupRun recovered = install_with("", {"--cache-data", cache.string()});
    EXPECT_EQ(recovered.exit_code, 1u) << file_text(report);
    EXPECT_EQ(snapshot_tree(destination), old) << describe(snapshot_tree(destination));
}

TEST_F(SingleFaultEndToEndTest, ACommitThatFailsLeavesNoShortcutToTheRemovedInstallation) {
    // Whatever lies outside the folder is made after the last step that can fail: here the menu entry and its
    // icon, the shortcuts a Linux host makes.
    const SetupRun failed =
        install_with("syncfs /game 0 EIO;fsync /game/data/ 0 EIO;fdatasync /game/data/ 0 EIO", {"--menu-entry"});
    EXPECT_EQ(failed.exit_code, 1u) << file_text(report);
    EXPECT_TRUE(read_json_file(report).at("error").get<std::string>().starts_with("Cannot flush "))
        << file_text(report);
    EXPECT_FALSE(fs::exists(destination));
    for (const std::string& name : names_below(home)) EXPECT_FALSE(name.ends_with(".desktop")) << name;
    // The same installation without the failure makes them.
    ASSERT_EQ(install_with("", {"--menu-entry"}).exit_code, 0u) << file_text(report);
    EXPECT_EQ(read_json_file(destination / "installation.json").at("shortcuts").size(), 2u);
}

}  // namespace
}  // namespace tessavon::setup
