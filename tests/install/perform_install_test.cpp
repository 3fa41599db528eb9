// The installation procedure on forged discs with packages built for each test: phases, reuse, ownership,
// cancellation, rollback and progress.
#include "install/perform_install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "forge/font_writer.h"
#include "forge/game_archive_writer.h"
#include "forge/sound_bank_writer.h"
#include "forge/texture_writer.h"
#include "install/destination.h"
#include "install/transaction.h"
#include "install/verification.h"
#include "package_builder/package_builder.h"
#include "recipe_maker/recipe_maker.h"
#include "support/error_message.h"
#include "support/forged_disc.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// The game files of the forged disc, by archive path.
std::map<std::string, Bytes> game_files() {
    // One bank gives both sound members, since the header and the body have to match for the
    // converter to cut samples from them.
    const forge::SoundBankFiles sound = two_tone_sound_bank();
    return {
        {"/archive/sound/se.a", forge::make_game_archive({{"se.hd", sound.header}, {"se.bd", sound.body}})},
        {"/archive/pics.a", forge::make_game_archive({{"map.idx", forge::patterned_indices(4, 2, 5)},
                                                      {"map.pal", forge::patterned_palette(6)},
                                                      {"fx.tex", forge::patterned_rgb16_texture(3, 2, 7)},
                                                      {"note.txt", to_bytes(as_bytes("first note\n"))},
                                                      {"other.txt", to_bytes(as_bytes("second note\n"))}})},
        {"/archive/font.a",
         forge::make_game_archive({{"font.fnt", forge::make_game_font(forge::patterned_game_font(30, 3))}})},
        {"/archive/misc/readme.bin", Bytes(5000, 0x42)},
    };
}

// Without a kind the record has no "conversion" key at all, which marks a member that is copied as
// it is, like note.txt and readme.bin. The size and hash are left out here too; make_recipe adds
// them from the disc.
Json asset(const std::string& path, const std::string& archive, const std::string& member, const char* kind = nullptr) {
    Json record = {{"path", path}, {"archive", archive}, {"member", member}};
    if (kind != nullptr) record["conversion"] = kind;
    return record;
}

// Deliberately not in archive order: the procedure sorts the groups itself.
Json base_plan(const std::string& elf_sha256) {
    // The hash ties the plan to one boot executable, so a recipe made from it fits the forged disc
    // and no disc with another executable. Two of the "archive" names, OS.FAT and SLUS_990.77, are
    // sources outside the /archive tree, yet they form groups like the others.
    Json assets = Json::array();
    assets.push_back(asset("resources.tsv", "OS.FAT", "resource catalog", "resource-catalog-v1"));
    assets.push_back(asset("text/note.txt", "/archive/pics.a", "note.txt"));
    assets.push_back(asset("speech.bin", "SLUS_990.77", "speech tables", "speech-normalization-v1"));
    // The bitmap is built from two members, indices and palette, named together in one string. Its
    // width and height must agree with patterned_indices(4, 2, 5) in game_files().
    Json map = asset("pics/map.bmp", "/archive/pics.a", "map.idx + map.pal", "map-bitmap-v1");
    map["width"] = 4;
    map["height"] = 2;
    assets.push_back(map);
    assets.push_back(asset("sound/se/bank.tsv", "/archive/sound/se.a", "se.hd + se.bd", "sound-bank-pcm-v1"));
    // The forged bank holds two tones, so this one source yields three assets: the table and
    // samples 000 and 001.
    assets.push_back(asset("sound/se/samples/000.wav", "/archive/sound/se.a", "se.hd", "sound-bank-pcm-v1"));
    assets.push_back(asset("sound/se/samples/001.wav", "/archive/sound/se.a", "se.hd", "sound-bank-pcm-v1"));
    // The 3 by 2 size repeats the one given to patterned_rgb16_texture in game_files(); change
    // both together.
    Json fx = asset("pics/fx.bmp", "/archive/pics.a", "fx.tex", "effect-bitmap-v1");
    fx["width"] = 3;
    fx["height"] = 2;
    assets.push_back(fx);
    assets.push_back(asset("font/atlas.bmp", "/archive/font.a", "font.fnt", "font-bitmap-v1"));
    assets.push_back(asset("font/font.tsv", "/archive/font.a", "font.fnt", "font-bitmap-v1"));
    assets.push_back(asset("misc/readme.bin", "/archive/misc/readme.bin", "readme.bin"));
    assets.push_back(asset("script.json", "OS.FAT", "script catalog", "script-catalog-v1"));
    // The resource catalog text travels inside the recipe and is installed word for word as
    // resources.tsv, which the first test compares.
    return {{"format", 1},
            {"layout_version", 2},
            {"game", "SLUS_990.77"},
            {"source", {{"iso_bytes", 0}, {"elf_sha256", elf_sha256}}},
            {"assets", assets},
            {"deferred", Json::array()},
            {"recipe_version", 1},
            {"catalog", {{"format", 1}, {"programs", Json::array()}}},
            {"resource_catalog", "TESSAVON_RESOURCE_CATALOG\t1\narchive\tpics.a\t1\n"}};
}

// Returns a reference into the recipe so that a test can alter one record in place. It is valid
// only until the asset array is replaced or grows. An unknown path throws, so a mistyped name
// fails the test instead of adding a new record.
Json& find_asset(Json& recipe, const std::string& path) {
    for (Json& record : recipe.at("assets")) {
        if (record.at("path") == path) return record;
    }
    throw std::runtime_error("no asset " + path);
}

// One call of the report callback: the status text and the progress value that came with it.
struct Event {
    std::u16string text;
    int value;
};

// Each test gets its own forged disc, runtime files and recipe in a scratch folder. The
// destination is named but not created, so tests can tell whether a failed run left a folder
// behind. The options default to a Steam Deck installation of that disc.
class PerformInstallTest : public ::testing::Test {
protected:
    PerformInstallTest() {
        // The free space query is shared by the whole process. A fixed answer of 2^40 bytes, 1
        // TiB, lies far above the 6 GiB setup asks for, so the result never depends on the machine
        // running the tests.
        set_free_space_query([](const fs::path&) { return std::optional<std::uint64_t>(1ULL << 40); });
        disc = forge_disc(scratch / "disc.iso", game_files());
        // The first two folder levels of the runtime tree are dropped on installation:
        // program/linux/tessavon becomes tessavon, and program/shared/licenses/LICENSE.txt becomes
        // licenses/LICENSE.txt. Shared files go in beside those of the chosen platform.
        put_file(scratch / "runtime/program/linux/tessavon", "linux runtime placeholder\n");
        put_file(scratch / "runtime/program/linux/launch.sh", "#!/bin/sh\nexec ./tessavon\n");
        put_file(scratch / "runtime/program/shared/licenses/LICENSE.txt", "placeholder licence\n");
        put_file(scratch / "runtime/program/windows/tessavon.exe", "windows runtime placeholder\n");
        // make_recipe reads the forged disc to work out the size and hash of each output, so the
        // recipe agrees with what the converters really produce. The reader ends with the
        // constructor; a test below looks for open descriptors on this image and must not find
        // this one.
        Disc reader(disc.iso, disc.elf_sha256);
        recipe = make_recipe(base_plan(disc.elf_sha256), reader);
        options.iso_path = disc.iso;
        options.destination = destination;
        options.platform = Platform::steamdeck;
    }
    // Takes the fixed answer away again, because the query would otherwise outlive the test and
    // reach the next one.
    ~PerformInstallTest() override { set_free_space_query({}); }

    // Writes the recipe to a file of its own, recipe-1.json, recipe-2.json and so on, and packs it
    // with the runtime tree. The counter keeps several packages in one test from overwriting each
    // other's recipe.
    Bytes package_of(const Json& made) {
        const fs::path file = scratch / ("recipe-" + std::to_string(++packages) + ".json");
        write_file(file, to_json_text(made));
        return build_package(file, scratch / "runtime", 1);
    }

    // Builds a new package on each call and reads `options` as they stand, so tests change the
    // options first. The expected executable hash is that of the forged disc, passed in
    // explicitly.
    Json install(const Json& made, const Report& report = {}) {
        return perform_install(options, report, package_of(made), disc.elf_sha256);
    }

    // Every status text and value of one installation; the cancel flag is raised when `stop_at` arrives.
    struct Recorded {
        // Holds the events in order of arrival, including the one that raises the flag.
        std::vector<Event> events;
        // The Report only points at this flag, and nothing lowers it again, so each run that is to
        // be cancelled needs a fresh Recorded.
        std::atomic<bool> cancel{false};
        // The callback captures `this`, so the Recorded must stay in place until the installation
        // has ended. With the default empty `stop_at` no status that carries text raises the flag,
        // and the object only records.
        Report report(const std::u16string& stop_at = {}) {
            return Report{[this, stop_at](const std::u16string& text, int value) {
                              events.push_back({text, value});
                              if (text == stop_at) cancel = true;
                          },
                          &cancel};
        }
    };

    // Must stay the first member: `destination` is initialised from it, and members are destroyed
    // in reverse order, so the folder outlives what was built on it.
    ScratchFolder scratch;
    fs::path destination = scratch / "game";
    testing_support::ForgedDisc disc;
    Json recipe;
    InstallOptions options;
    int packages = 0;
};

TEST_F(PerformInstallTest, FreshInstallationWritesEveryFileAndBothManifests) {
    const Json result = install(recipe);

    // The keys are compared in order, so this also checks that the result keeps the order of
    // insertion; sorted, "converted_movies" would come before "destination".
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"assets", "bytes", "warnings", "destination", "platform", "reused_assets",
                                              "converted_movies", "timings", "seconds"}));
    std::vector<std::string> timings;
    for (const auto& [key, value] : result.at("timings").items()) {
        timings.push_back(key);
        // A phase that took no time must still be written as 0.0, not as the integer 0.
        EXPECT_TRUE(value.is_number_float()) << key;
    }
    EXPECT_EQ(timings, (std::vector<std::string>{"validation_seconds", "resources_seconds", "movies_seconds",
                                                 "verification_seconds", "publication_seconds", "cleanup_seconds"}));
    EXPECT_EQ(result.at("assets"), recipe.at("assets").size());
    EXPECT_EQ(result.at("warnings"), Json::array());
    EXPECT_EQ(result.at("destination"), path_to_utf8(destination));
    EXPECT_EQ(result.at("platform"), "steamdeck");
    EXPECT_EQ(result.at("reused_assets"), 0);
    EXPECT_EQ(result.at("converted_movies"), 0);

    std::uint64_t bytes = 0;
    for (const Json& record : recipe.at("assets")) {
        // Asset paths in the recipe are relative to the data folder, while program files lie
        // directly in the destination.
        const fs::path file = destination / "data" / record.at("path").get<std::string>();
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        // Hashes the file on disk instead of relying on what the installation reports, and adds up
        // the recipe's sizes to check the reported total.
        EXPECT_EQ(sha256_hex(read_file(file)), record.at("sha256")) << file;
        bytes += record.at("bytes").get<std::uint64_t>();
    }
    EXPECT_EQ(result.at("bytes"), bytes);
    EXPECT_EQ(file_text(destination / "data/resources.tsv"), recipe.at("resource_catalog"));
    EXPECT_EQ(file_text(destination / "tessavon"), "linux runtime placeholder\n");
    EXPECT_EQ(file_text(destination / "licenses/LICENSE.txt"), "placeholder licence\n");
    // The package carries both platforms, so this shows that only the chosen one is unpacked.
    EXPECT_FALSE(fs::exists(destination / "tessavon.exe"));
    EXPECT_FALSE(fs::exists(destination / ".tessavon-setup.lock"));

    const Json manifest = read_json_file(destination / "data/manifest.json");
    ASSERT_EQ(manifest.at("assets").size(), recipe.at("assets").size());
    EXPECT_FALSE(manifest.at("assets").at(0).contains("width"));
    const Json metadata = read_json_file(destination / "installation.json");
    EXPECT_EQ(metadata.at("platform"), "steamdeck");
    // The three program files are tessavon, launch.sh and licenses/LICENSE.txt. Assets are not
    // counted here; data/manifest.json lists those.
    EXPECT_EQ(metadata.at("files").size(), 3u);
    EXPECT_EQ(metadata.at("shortcuts"), Json::array());
    // The verifier takes the data folder, not the destination, and its own count must agree with
    // the recipe.
    EXPECT_EQ(verify_installation(destination / "data", Report{}).at("assets"), recipe.at("assets").size());
}

TEST_F(PerformInstallTest, SecondInstallationReusesEverythingFromADiscWhoseArchivesAreGone) {
    install(recipe);
    // Same boot executable, but every game file's bytes replaced: any archive read would change an output.
    std::map<std::string, Bytes> blank;
    // The archives keep their paths and sizes, so the blank disc has the same layout and differs
    // only in content.
    for (const auto& [path, bytes] : game_files()) blank[path] = Bytes(bytes.size(), 0);
    // Only the path changes. `disc` still describes the first image, and install() goes on passing
    // its executable hash, which the blank disc has to match.
    options.iso_path = forge_disc(scratch / "blank.iso", blank).iso;

    const fs::path links = scratch / "links";
    // Hard links keep the old files reachable after a replacement, so comparing a link with the
    // installed path shows whether the file was rewritten, even with identical bytes.
    const auto times = link_every_file(destination, links);

    const Json result = install(recipe);
    EXPECT_EQ(result.at("reused_assets"), recipe.at("assets").size());
    EXPECT_EQ(result.at("assets"), recipe.at("assets").size());
    for (const auto& [relative, time] : times) {
        // The files are only moments old, so the data manifest is written again although nothing
        // changed; the next test waits and finds it left alone.
        const bool manifest = relative == "installation.json" || relative == fs::path("data/manifest.json");
        // a rewritten file is a new file: the old link no longer names it
        EXPECT_EQ(fs::equivalent(destination / relative, links / relative), !manifest) << relative;
        if (!manifest) {
            EXPECT_EQ(fs::last_write_time(destination / relative), time) << relative;
        }
        // Holds for the two manifests as well: they are new files, but their text is the same as
        // before.
        EXPECT_EQ(file_text(destination / relative), file_text(links / relative)) << relative;
    }
}

// Once the files have settled (older than the coarsest time step a file system keeps), a reinstall that changes
// nothing leaves the data manifest as it was; one that changes what is installed writes it again.
TEST_F(PerformInstallTest, ASettledReinstallWritesTheDataManifestOnlyWhenItChanges) {
    install(recipe);
    const fs::path manifest = destination / "data/manifest.json";
    // The link pins the first manifest, so fs::equivalent turns false as soon as another file
    // takes its place.
    fs::create_hard_link(manifest, scratch / "manifest-link");
    // The wait has to be longer than the coarsest time step; shortened below it, the reinstall
    // would write the manifest again and the next check would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    install(recipe);
    EXPECT_TRUE(fs::equivalent(manifest, scratch / "manifest-link"));

    Json newer = recipe;
    // Only the path changes, while source, size and hash stay the same. That is enough to make the
    // installed set, and so the manifest, different.
    find_asset(newer, "misc/readme.bin")["path"] = "misc/renamed.bin";
    install(newer);
    EXPECT_FALSE(fs::equivalent(manifest, scratch / "manifest-link"));
    EXPECT_NE(file_text(manifest).find("misc/renamed.bin"), std::string::npos);
    EXPECT_EQ(verify_installation(destination / "data", Report{}).at("assets"), newer.at("assets").size());
}

// A file the player changes while setup runs, after setup read it, is never reported installed: the installation
// stops (whether the change is met when the file would be overwritten or when everything is verified) and keeps it.
TEST_F(PerformInstallTest, AFileChangedWhileTheInstallationRunsIsNeverReportedInstalled) {
    // The edit is made from inside the progress callback, which runs on a fixed step of the
    // installation, so its moment is the same in each run and needs no second thread.
    install(recipe);
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));  // settled, so that what is read ahead counts
    const fs::path edited = destination / "data/font/font.tsv";
    std::string text = file_text(edited);
    // Swaps a single character and keeps the length, so a check of the size alone would miss the
    // edit. The choice between x and y makes sure that the character really changes.
    text[0] = text[0] == 'x' ? 'y' : 'x';
    TreeSnapshot after_edit;
    Report report{[&](const std::u16string& status, int) {
                      // This is the second status, sent after the disc was validated and before
                      // the first group is installed.
                      if (status != u"Prepare the installation folder") return;
                      put_file(edited, text);
                      // Taken while the run is in progress, so the lock and the journal may be in
                      // it; both are erased because the finished run takes them away.
                      after_edit = snapshot_tree(destination);
                      after_edit.erase(".tessavon-setup.lock");  // the run's own, gone when it ends
                      after_edit.erase(".tessavon-setup.journal");
                  },
                  nullptr};
    const std::string message = thrown_message<SetupError>([&] { install(recipe, report); });
    // Either check may meet the edit first, so both messages are accepted, but no other.
    EXPECT_TRUE(message == "Installed resource failed verification: font/font.tsv" ||
                message == "A modified or unowned data file would be overwritten: font/font.tsv")
        << message;
    EXPECT_EQ(file_text(edited), text);
    // Everything except the edited file must be as the first installation left it, and no lock,
    // journal or backup may remain.
    EXPECT_EQ(snapshot_tree(destination), after_edit);
}

TEST_F(PerformInstallTest, UserEditedDataFileStopsTheInstallationAndChangesNothing) {
    install(recipe);
    put_file(destination / "data/font/font.tsv", "my own edit\n");
    Json newer = recipe;
    // Let the newer recipe want to write that file, so the edit is in the way.
    find_asset(newer, "font/font.tsv")["sha256"] = std::string(64, '0');
    // Taken after the edit, so an equal snapshot means that the edit itself survived too.
    const auto before = snapshot_tree(destination);
    for (const Json* made : {&recipe, &newer}) {
        const Bytes package = package_of(*made);
        EXPECT_EQ(thrown_message<SetupError>([&] { perform_install(options, Report{}, package, disc.elf_sha256); }),
                  made == &recipe ? "A modified or unowned data file would be overwritten: font/font.tsv"
                                  : "Native converter output differs from reference: font/font.tsv");
        EXPECT_EQ(snapshot_tree(destination), before);
    }
}

// Two of the twelve assets leave the recipe. The note still has the content setup installed and is
// deleted; the readme does not, so it now counts as the user's and stays, although the new
// manifest no longer covers it.
TEST_F(PerformInstallTest, AssetsDroppedFromANewerRecipeAreDeletedUnlessEdited) {
    install(recipe);
    put_file(destination / "data/misc/readme.bin", "edited by the user");
    Json newer = recipe;
    Json kept = Json::array();
    for (const Json& record : newer.at("assets")) {
        if (record.at("path") != "misc/readme.bin" && record.at("path") != "text/note.txt") kept.push_back(record);
    }
    newer["assets"] = kept;
    const Json result = install(newer);
    EXPECT_EQ(result.at("assets"), kept.size());
    EXPECT_FALSE(fs::exists(destination / "data/text/note.txt"));
    EXPECT_EQ(file_text(destination / "data/misc/readme.bin"), "edited by the user");
    // Files that are replaced or deleted are set aside under backup names until the run succeeds;
    // none of them may be left after it.
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        EXPECT_EQ(entry.path().filename().string().find(".tessavon-backup-"), std::string::npos) << entry.path();
    }
}

TEST_F(PerformInstallTest, ProgressArrivesInOrderWithTheGroupsInByteOrder) {
    Recorded recorded;
    install(recipe, recorded.report());
    std::vector<std::u16string> texts;
    std::vector<int> values;
    for (const Event& event : recorded.events) {
        texts.push_back(event.text);
        values.push_back(event.value);
    }
    // Byte order puts the paths that start with "/" (0x2F) before OS.FAT (0x4F) and SLUS_990.77
    // (0x53). Assets of one archive form a single step, however far apart they stand in the
    // recipe.
    EXPECT_EQ(texts,
              (std::vector<std::u16string>{
                  u"Validate the original Tessavon disc", u"Prepare the installation folder",
                  u"Install game resources: /archive/font.a", u"Install game resources: /archive/misc/readme.bin",
                  u"Install game resources: /archive/pics.a", u"Install game resources: /archive/sound/se.a",
                  u"Install game resources: OS.FAT", u"Install game resources: SLUS_990.77",
                  u"Verify the installed game data", u"Prepare the native Steam Deck runtime",
                  u"Finish the verified installation", u"Finishing installation...",
                  host_platform == Platform::steamdeck ? u"Tessavon is installed on this device"
                                                       : u"Portable Steam Deck folder is ready"}));
    // 12 assets: font 2, readme 1, pics 3, sound 3, catalogs 2, speech 1 installed before each next group
    EXPECT_EQ(values, (std::vector<int>{1, 3, 5, 16, 22, 40, 57, 69, 85, 94, 97, 99, 100}));
}

// First installs a variant of the recipe, then starts the full one again and again, cancelling at
// one status after another. The texts to stop at come from a recorded run, so a new phase is
// covered without changing this test.
TEST_F(PerformInstallTest, CancellingAtEveryPollPointLeavesTheFolderAsItWas) {
    // An earlier installation whose note differs, so the new one replaces and adds files.
    Json earlier = recipe;
    Json& note = find_asset(earlier, "text/note.txt");
    note["member"] = "other.txt";
    // "second note\n" has 12 bytes; size and hash must both fit the other member, or the earlier
    // installation would be refused.
    note["bytes"] = 12;
    note["sha256"] = sha256_hex(as_bytes("second note\n"));
    // Leaves out font.tsv, so the full recipe has a file to add besides the note it has to
    // replace.
    Json drop = Json::array();
    for (const Json& record : earlier.at("assets")) {
        if (record.at("path") != "font/font.tsv") drop.push_back(record);
    }
    earlier["assets"] = drop;
    install(earlier);
    // A file that setup does not know must come through each rollback as well.
    put_file(destination / "user-notes.txt", "not setup's\n");
    const auto before = snapshot_tree(destination);

    Recorded reference;
    // Installs the same recipe again only to collect the status texts. It must not add or remove
    // files, because `before` was taken earlier and is what each cancelled run is compared with.
    install(earlier, reference.report());
    ASSERT_EQ(snapshot_tree(destination).size(), before.size());
    const Bytes package = package_of(recipe);
    for (const Event& point : reference.events) {
        // From this status on a cancel request is no longer honoured; the test on late cancelling
        // covers those points.
        if (point.text == u"Finish the verified installation") break;
        Recorded cancelled;
        EXPECT_THROW(perform_install(options, cancelled.report(point.text), package, disc.elf_sha256), Cancelled)
            << utf16_to_utf8(point.text);
        // Also keeps the passes independent: each one starts from the folder that the one before
        // it restored.
        EXPECT_EQ(snapshot_tree(destination), before) << utf16_to_utf8(point.text);
    }
}

TEST_F(PerformInstallTest, CancellingIntoAnEmptyFolderLeavesItEmptyAndTakesAwayAFolderItMade) {
    Recorded cancelled;
    // The sound archive is the fourth group, so the six assets of font, readme and pics have been
    // handled by then and there is something to undo.
    EXPECT_THROW(install(recipe, cancelled.report(u"Install game resources: /archive/sound/se.a")), Cancelled);
    EXPECT_FALSE(fs::exists(destination));
    // Now the folder exists before the run, so it belongs to the user: it has to be emptied but
    // not removed.
    fs::create_directories(destination);
    Recorded again;
    EXPECT_THROW(install(recipe, again.report(u"Install game resources: /archive/sound/se.a")), Cancelled);
    EXPECT_TRUE(fs::is_directory(destination));
    EXPECT_TRUE(fs::is_empty(destination));
    // Only the folders the run made go: not the user's parent folder, nor one that holds something.
    const fs::path deeper = destination / "games/tessavon";
    // The run has to make both "games" and "tessavon" below a folder that is already there, and
    // must remove both again.
    options.destination = deeper;
    put_file(destination / "mine.txt", "mine");
    Recorded deep;
    EXPECT_THROW(install(recipe, deep.report(u"Install game resources: /archive/sound/se.a")), Cancelled);
    EXPECT_FALSE(fs::exists(destination / "games"));
    EXPECT_EQ(file_text(destination / "mine.txt"), "mine");
}

TEST_F(PerformInstallTest, CancellingAfterTheFinishReportHasNoEffect) {
    // These two statuses come at 97 and 99. The second pass installs over the result of the first,
    // so both a fresh installation and a reinstall are covered.
    for (const char16_t* text : {u"Finish the verified installation", u"Finishing installation..."}) {
        Recorded late;
        const Json result = install(recipe, late.report(text));
        // Shows that the status really arrived and raised the flag; without this the test would
        // also pass if the text had changed and nothing was ever cancelled.
        EXPECT_TRUE(late.cancel);
        EXPECT_EQ(late.events.back().value, 100);
        EXPECT_EQ(result.at("assets"), recipe.at("assets").size());
        EXPECT_TRUE(fs::exists(destination / "installation.json"));
        EXPECT_EQ(verify_installation(destination / "data", Report{}).at("assets"), recipe.at("assets").size());
    }
}

TEST_F(PerformInstallTest, ConverterOutputThatDiffersFromTheRecipeRollsBack) {
    install(recipe);
    const auto before = snapshot_tree(destination);
    // The last asset handled, so everything before it was written and must be undone.
    Json wrong = recipe;
    // speech.bin comes from SLUS_990.77, the last group in byte order.
    find_asset(wrong, "speech.bin")["sha256"] = std::string(64, 'a');
    // The note is given new content that is correct, so it really is replaced before speech.bin
    // fails; otherwise everything would be reused and there would be little to roll back.
    find_asset(wrong, "text/note.txt")["member"] = "other.txt";
    find_asset(wrong, "text/note.txt")["bytes"] = 12;
    find_asset(wrong, "text/note.txt")["sha256"] = sha256_hex(as_bytes("second note\n"));
    EXPECT_EQ(thrown_message<SetupError>([&] { install(wrong); }),
              "Native converter output differs from reference: speech.bin");
    EXPECT_EQ(snapshot_tree(destination), before);

    // The second half starts without an earlier installation, so rollback has to take away the
    // folder as well.
    fs::remove_all(destination);
    Json size_only = recipe;
    // The hash stays right and only the size is wrong, so this shows that the size is checked too.
    find_asset(size_only, "sound/se/samples/001.wav")["bytes"] = 1;
    EXPECT_EQ(thrown_message<SetupError>([&] { install(size_only); }),
              "Native converter output differs from reference: sound/se/samples/001.wav");
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(PerformInstallTest, RollbackThatCannotRemoveAFileRequiresRecovery) {
    // While verification runs, a written data file turns into a folder that rollback cannot delete.
    Report report{[&](const std::u16string& text, int) {
                      if (text != u"Verify the installed game data") return;
                      // The file has to go first, since put_file needs a folder of the same name.
                      // With a file inside, the folder cannot be deleted by a plain remove.
                      fs::remove(destination / "data/text/note.txt");
                      put_file(destination / "data/text/note.txt/inside", "x");
                  },
                  nullptr};
    // A separate exception type tells this case from an ordinary failure, after which the folder
    // is as it was.
    const std::string message = thrown_message<RecoveryRequired>([&] { install(recipe, report); });
    EXPECT_TRUE(
        message.starts_with("Setup could not finish restoring the previous installation. Recovery files have "
                            "been preserved beside their original files. "))
        << message;
    EXPECT_NE(message.find("note.txt"), std::string::npos) << message;
    // The lock is released even though recovery is incomplete, so the next run can get in and try
    // again.
    EXPECT_FALSE(fs::exists(destination / ".tessavon-setup.lock"));

    // The journal stays, so once the obstacle is gone the next run puts the folder back before installing.
    EXPECT_TRUE(fs::exists(destination / ".tessavon-setup.journal"));
    // The obstacle is still there, so the second attempt to restore fails in the same way and must
    // keep the journal.
    EXPECT_TRUE(thrown_message<RecoveryRequired>([&] { install(recipe); })
                    .starts_with("Setup could not finish restoring the previous installation."));
    fs::remove_all(destination / "data/text/note.txt");
    const Json result = install(recipe);
    // The run restores the folder first and then installs in full; the recovery appears only as a
    // warning in a successful result.
    EXPECT_EQ(result.at("warnings"),
              Json::array({"Setup found an interrupted installation in this folder and put back what it had changed"}));
    EXPECT_FALSE(fs::exists(destination / ".tessavon-setup.journal"));
    EXPECT_EQ(verify_installation(destination / "data", Report{}).at("assets"), recipe.at("assets").size());
}

// The run is killed in a forked child, so the parent can inspect what is left and play the next
// setup. The child inherits the fixture and the package, which is why the package is built before
// the fork.
TEST_F(PerformInstallTest, ARunKilledMidwayIsPutBackByTheNextWhichSaysSo) {
    install(recipe);
    Json newer = recipe;
    find_asset(newer, "text/note.txt")["member"] = "other.txt";
    find_asset(newer, "text/note.txt")["bytes"] = 12;
    find_asset(newer, "text/note.txt")["sha256"] = sha256_hex(as_bytes("second note\n"));
    const Bytes package = package_of(newer);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stopped as a kill stops it: after the note was replaced, nothing of the process's own cleanup runs.
        Report report{[](const std::u16string& text, int) {
                          if (text == u"Verify the installed game data") ::_exit(9);
                      },
                      nullptr};
        // Nothing may escape from the child, or it would carry on as a second copy of the test
        // program. If the run throws or returns before the status arrives, the child exits with 3.
        try {
            perform_install(options, report, package, disc.elf_sha256);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 9 means that the child stopped at the verification status; 3 would mean that the
    // installation ended some other way and the rest of the test had nothing to examine.
    ASSERT_EQ(WEXITSTATUS(status), 9);
    EXPECT_TRUE(fs::exists(destination / ".tessavon-setup.journal"));
    // The lock outlived the child. Setup does not try to guess whether its owner is still alive;
    // it refuses and leaves the journal for later.
    EXPECT_EQ(thrown_message<SetupError>([&] { install(newer); }),
              "Another setup is using this folder, or an interrupted setup left .tessavon-setup.lock. Close the other "
              "setup before removing a stale lock.");
    // Does by hand what the message asks of the user; only then can the next run reach the
    // journal.
    fs::remove(destination / ".tessavon-setup.lock");

    const Json result = perform_install(options, Report{}, package, disc.elf_sha256);
    EXPECT_EQ(result.at("warnings"),
              Json::array({"Setup found an interrupted installation in this folder and put back what it had changed"}));
    EXPECT_EQ(file_text(destination / "data/text/note.txt"), "second note\n");
    // Covers the lock, the journal and the backups at once, since their names all contain this
    // prefix.
    for (const auto& [name, entry] : snapshot_tree(destination)) {
        EXPECT_EQ(name.find(".tessavon-"), std::string::npos) << name;
    }
    EXPECT_EQ(verify_installation(destination / "data", Report{}).at("assets"), recipe.at("assets").size());
}

TEST_F(PerformInstallTest, TheLockGoesLastAndOneThatCannotBeDeletedIsAWarning) {
    // At the last report the disc image is closed and the lock is gone.
    bool checked = false;
    Report closing{[&](const std::u16string& text, int value) {
                       if (value != 100) return;
                       checked = true;
                       EXPECT_FALSE(fs::exists(destination / ".tessavon-setup.lock")) << utf16_to_utf8(text);
                       // Each entry here is a link to a file this process has open. The overload
                       // with an error code returns an empty path when a descriptor cannot be
                       // read, and an empty path differs from the image, so no exception escapes
                       // into the installation.
                       for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
                           std::error_code error;
                           EXPECT_NE(fs::read_symlink(entry.path(), error), disc.iso) << "the disc image is open";
                       }
                   },
                   nullptr};
    install(recipe, closing);
    // Without this the test would pass even if the value 100 never arrived.
    EXPECT_TRUE(checked);

    // Something puts a folder where the lock was: the installation succeeds and says that the lock stayed.
    const fs::path lock = destination / ".tessavon-setup.lock";
    // The swap happens at 99, after the files are final and before the lock is removed. A folder
    // with something in it resists the removal, and by then that can no longer fail the
    // installation.
    Report blocking{[&](const std::u16string& text, int) {
                        if (text != u"Finishing installation...") return;
                        fs::remove(lock);
                        put_file(lock / "inside", "in the way");
                    },
                    nullptr};
    const Json result = install(recipe, blocking);
    ASSERT_EQ(result.at("warnings").size(), 1u) << result.dump();
    const std::string warning = result.at("warnings").at(0);
    // The text after the last colon comes from the system, so only the beginning is compared.
    EXPECT_TRUE(warning.starts_with("Installed successfully, but the lock file could not be removed: " +
                                    lock.string() + ": "))
        << warning;
}

TEST_F(PerformInstallTest, TooLittleFreeSpaceStopsBeforeAnythingChanges) {
    install(recipe);
    const auto before = snapshot_tree(destination);
    // Two cases: one byte less than required, and a query that gives no answer. Unknown free space
    // is treated as too little.
    for (std::optional<std::uint64_t> space :
         {std::optional<std::uint64_t>(required_free_bytes - 1), std::optional<std::uint64_t>()}) {
        set_free_space_query([space](const fs::path&) { return space; });
        EXPECT_EQ(thrown_message<SetupError>([&] { install(recipe); }), "Setup requires at least 6 GiB of free space");
        EXPECT_EQ(snapshot_tree(destination), before);
    }
    // Exactly the required amount is enough, so together with the first case above this fixes the
    // limit to the byte.
    set_free_space_query([](const fs::path&) { return std::optional<std::uint64_t>(required_free_bytes); });
    EXPECT_EQ(install(recipe).at("reused_assets"), recipe.at("assets").size());
}

// The readme stands in as a movie source. Its hash does not match `source_sha256`, and the error
// names that, not the wrong output size or hash, so the source is checked before any output is
// compared. "op" is the file name without its extension.
TEST_F(PerformInstallTest, AMovieWhoseSourceChangedFailsAndLeavesNothing) {
    Json movie = recipe;
    Json clip = asset("media/movies/op.mp4", "/archive/misc/readme.bin", "readme.bin", "movie-mp4-v1");
    clip["bytes"] = 1;
    clip["sha256"] = std::string(64, '0');
    clip["source_sha256"] = std::string(64, '0');
    movie.at("assets").push_back(clip);
    EXPECT_EQ(thrown_message<SetupError>([&] { install(movie); }), "Movie source changed: op");
    // Movies are handled after the resources, so the assets already installed have to be undone
    // along with the new folder.
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(PerformInstallTest, UnsupportedRecipeVersionFailsBeforeTheLock) {
    Json newer = recipe;
    newer["recipe_version"] = 2;
    const fs::path recipe_file = scratch / "bad-recipe.json";
    write_file(recipe_file, to_json_text(newer));
    // The builder checks versions too, so pack this one member by member.
    const Bytes package = write_package(
        {{"recipe.json", recipe_file}, {"program/linux/tessavon", scratch / "runtime/program/linux/tessavon"}});
    EXPECT_EQ(thrown_message<SetupError>([&] { perform_install(options, Report{}, package, disc.elf_sha256); }),
              "Unsupported native installation plan");
    // The lock lies inside the destination, so a folder that was never made shows that no lock was
    // taken either.
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(PerformInstallTest, LinksInTheMovieCacheAreRefusedBeforeAnythingChanges) {
    fs::create_directories(scratch / "cache/media/movies");
    // The link leads to a file that exists, so it is refused for being a link and not because it
    // is broken. The recipe has no movies at all; the cache is checked all the same.
    fs::create_symlink(scratch / "disc.iso", scratch / "cache/media/movies/op.mp4");
    options.cache_data = scratch / "cache";
    EXPECT_EQ(thrown_message<SetupError>([&] { install(recipe); }),
              "Installation contains a symbolic link or junction");
    EXPECT_FALSE(fs::exists(destination));
}

// A home folder of its own, with every XDG variable that could point elsewhere cleared.
struct ShortcutHome {
    // Declared first because HOME is set from its path; it is also destroyed last, after the
    // variables that refer to it.
    ScratchFolder home;
    ScopedVariable home_variable{"HOME", home.path().c_str()};
    ScopedVariable data{"XDG_DATA_HOME", nullptr};
    ScopedVariable desktop{"XDG_DESKTOP_DIR", nullptr};
    ScopedVariable config{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(PerformInstallTest, WindowsInstallationOnThisSystemMakesNoShortcutFiles) {
    ShortcutHome home;
    // Installs for the other platform than the host's, which must still put the right program
    // files in place while leaving this system's menus alone.
    options.platform = Platform::windows;
    options.desktop_shortcut = true;

    const Json result = install(recipe);
    EXPECT_EQ(result.at("platform"), "windows");
    EXPECT_EQ(result.at("warnings"), Json::array());
    EXPECT_TRUE(fs::is_regular_file(destination / "tessavon.exe"));
    EXPECT_FALSE(fs::exists(destination / "tessavon"));
    EXPECT_EQ(read_json_file(destination / "installation.json").at("shortcuts"), Json::array());
    EXPECT_TRUE(fs::is_empty(home.home.path())) << "its shortcuts would start tessavon.exe, which cannot run here";
}

TEST_F(PerformInstallTest, SteamDeckInstallationRecordsItsEntriesOrWarnsWhenOneFails) {
    ShortcutHome home;
    const fs::path user = home.home / ".local/share/Steam/userdata/42";
    // Only the user's folder is made in advance; the "config" folder below it has to come from the
    // installation.
    fs::create_directories(user);
    options.add_to_steam = true;
    options.menu_entry = true;

    const Json result = install(recipe);
    EXPECT_EQ(result.at("warnings"), Json::array());
    const fs::path steam_file = user / "config/shortcuts.vdf";
    const fs::path menu_file = home.home / ".local/share/applications/tessavon.desktop";
    const fs::path icon_file = home.home / ".local/share/icons/hicolor/scalable/apps/tessavon.svg";
    // The order counts: the Steam entry, then the menu entry, then its icon. The icon is recorded
    // as a file of its own although it was not asked for separately.
    EXPECT_EQ(read_json_file(destination / "installation.json").at("shortcuts"),
              (Json{steam_file.string(), menu_file.string(), icon_file.string()}));
    EXPECT_TRUE(fs::is_regular_file(steam_file));
    EXPECT_TRUE(fs::is_regular_file(menu_file));

    // Another installation's menu entry is kept; the Steam entry is still made and recorded.
    const std::string other = "[Desktop Entry]\nType=Application\nName=Tessavon\nExec=\"/elsewhere/launch.sh\"\n";
    // Its Exec line starts a launcher in another folder, and by that setup sees that the entry is
    // not its own to replace.
    put_file(menu_file, other);
    const Json warned = install(recipe);
    EXPECT_EQ(warned.at("warnings"), (Json{"Installed successfully, but a shortcut could not be created: An existing "
                                           "Tessavon shortcut points to another installation"}));
    // The record lists what this run made, not what lies on disk: the menu entry and icon of the
    // first run drop out. Braces around one string still build an array here, which the comparison
    // needs.
    EXPECT_EQ(read_json_file(destination / "installation.json").at("shortcuts"), (Json{steam_file.string()}));
    EXPECT_EQ(file_text(menu_file), other);
    EXPECT_EQ(warned.at("reused_assets"), recipe.at("assets").size());
}

// The second run has no callback and reuses everything, so the values differ between the two; only
// the keys and their order are compared.
TEST_F(PerformInstallTest, CommandLineReportGivesTheSameResultKeys) {
    Recorded wizard;
    const Json with_callback = install(recipe, wizard.report());
    const Json without = install(recipe);
    std::vector<std::string> a, b;
    for (const auto& [key, value] : with_callback.items()) a.push_back(key);
    for (const auto& [key, value] : without.items()) b.push_back(key);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tessavon::setup
