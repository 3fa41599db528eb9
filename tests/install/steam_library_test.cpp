// Steam library entries in fake home folders, written over files that python3-vdf made and read back by it.
#include "install/steam_library.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "support/child_run.h"
#include "support/error_message.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// Debian's python3-vdf, an independent reader and writer of the format.
std::string python(const std::string& script, const std::vector<std::string>& arguments, const fs::path& folder) {
    // The prelude goes in front of each script, so scripts use sys, json, vdf and zlib without
    // importing them. With -c, sys.argv[0] is "-c" itself, which is why the scripts count their
    // arguments from 1.
    std::vector<std::string> options = {"-c", "import sys, json, vdf, zlib\n" + script};
    options.insert(options.end(), arguments.begin(), arguments.end());
    const ChildRun run = run_child("/usr/bin/python3", options, folder);
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    return run.output;
}

// The document travels as JSON text in one argument and Python's vdf writes the binary form, so
// the tests never depend on setup's own writer for their input. The folder is made first because
// Python's open() creates none.
void vdf_dump(const fs::path& file, const Json& document) {
    fs::create_directories(file.parent_path());
    python("open(sys.argv[1], 'wb').write(vdf.binary_dumps(json.loads(sys.argv[2])))", {file.string(), document.dump()},
           file.parent_path());
}

Json vdf_load(const fs::path& file) {
    return Json::parse(python("print(json.dumps(vdf.binary_loads(open(sys.argv[1], 'rb').read())))", {file.string()},
                              file.parent_path()));
}

// Steam's id of a non-Steam game, from Python's own CRC-32, as the signed value the file holds.
std::int64_t expected_appid(const std::string& exe) {
    // Setting the top bit puts the value in 2^31 to 2^32 - 1, and subtracting 2^32 gives the same
    // 32 bits read as signed: 0x80000000 becomes -2147483648, 0xFFFFFFFF becomes -1. The result is
    // therefore always negative. The checksum covers the exe text, quotes included, with the name
    // appended directly.
    return std::stoll(python("print((zlib.crc32((sys.argv[1] + 'Tessavon').encode()) | 0x80000000) - 2**32)", {exe},
                             fs::temp_directory_path()));
}

// The whole entry expected for a game in `folder`. The double quotes around Exe and StartDir are
// part of the stored values, and the id is computed from the quoted text, so leaving them out
// would change the id too. Json(...).dump() escapes them for the surrounding JSON.
Json our_entry(const fs::path& folder) {
    const std::string exe = "\"" + (folder / "launch.sh").string() + "\"";
    return Json::parse(R"({"appid": )" + std::to_string(expected_appid(exe)) + R"(, "AppName": "Tessavon", "Exe": )" +
                       Json(exe).dump() + R"(, "StartDir": )" + Json("\"" + folder.string() + "\"").dump() +
                       R"(, "icon": "", "ShortcutPath": "", "LaunchOptions": "", "IsHidden": 0,
                           "AllowDesktopConfig": 1, "AllowOverlay": 1, "OpenVR": 0, "Devkit": 0, "DevkitGameID": "",
                           "DevkitOverrideAppID": 0, "LastPlayTime": 0, "FlatpakAppID": "", "tags": {}})");
}

// Three games another program added, one with tags and a non-ASCII name.
const Json existing_shortcuts = Json::parse(R"({"shortcuts": {
    "0": {"appid": -123456789, "AppName": "Émulateur", "Exe": "\"/usr/bin/emu\"", "StartDir": "\"/usr/bin\"",
          "LaunchOptions": "--fullscreen", "IsHidden": 0, "LastPlayTime": 1700000000, "tags": {"0": "favorite"}},
    "1": {"appid": -2, "appname": "Old client", "exe": "/opt/old/run", "tags": {}},
    "2": {"AppName": "Browser", "Exe": "\"/usr/bin/firefox\"", "OpenVR": 0, "tags": {"0": "a", "1": "b"}}}})");

// Members are initialised in this order: the scratch folder has to exist before HOME can point to
// it, and the paths are built from it. Destruction runs in reverse, so the variable goes before
// the folder. Neither `user` nor `game` is created here; each test makes what it needs.
struct SteamHome {
    ScratchFolder home;
    ScopedVariable variable{"HOME", home.path().c_str()};
    fs::path user = home / ".local/share/Steam/userdata/12345678";
    fs::path shortcuts = user / "config/shortcuts.vdf";
    fs::path game = home / "Games/Tessavon";
};

Json entries_of(const fs::path& file) {
    return vdf_load(file).at("shortcuts");
}

TEST(SteamUserFolders, FindsEachAccountOnceAcrossTheNativeLinkedAndFlatpakSteam) {
    SteamHome steam;
    const fs::path native = steam.home / ".local/share/Steam/userdata";
    // Only "111" and "222" count as accounts: "0" and "anonymous" are folders that must be passed
    // over. They are created out of order, while the result is expected in path order.
    for (const char* name : {"222", "111", "0", "anonymous"}) fs::create_directories(native / name);
    put_file(native / "333", "a file, not an account");
    fs::create_directories(steam.home / ".steam");
    // The link makes the same userdata reachable by a second path, .steam/steam/userdata. Without
    // recognising it as the same folder, 111 and 222 would be listed twice.
    fs::create_directory_symlink(steam.home / ".local/share/Steam", steam.home / ".steam/steam");
    const fs::path flatpak = steam.home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/userdata";
    fs::create_directories(flatpak / "444");
    EXPECT_EQ(steam_user_folders(), (std::vector<fs::path>{native / "111", native / "222", flatpak / "444"}));

    ScopedVariable no_home("HOME", nullptr);
    EXPECT_TRUE(steam_user_folders().empty());
}

TEST(SteamShortcuts, OurEntryFollowsTheExistingOnesWhoseBytesStay) {
    SteamHome steam;
    vdf_dump(steam.shortcuts, existing_shortcuts);
    const Bytes before = read_file(steam.shortcuts);

    EXPECT_EQ(add_steam_shortcut(steam.user, steam.game), steam.shortcuts.string());
    Json expected = existing_shortcuts.at("shortcuts");
    // The existing keys run from "0" to "2", so the added entry takes the next number, "3".
    expected["3"] = our_entry(steam.game);
    EXPECT_EQ(entries_of(steam.shortcuts), expected);
    // Everything up to the end marks of the list and the file is the old file's.
    const Bytes after = read_file(steam.shortcuts);
    // std::equal below reads as many bytes from `after` as it is given from `before`, so a shorter
    // file has to stop the test here.
    ASSERT_GT(after.size(), before.size());
    // The two bytes left out are the 0x08 marks that close the list and the file. The new entry
    // goes in front of them, so they are the only old bytes that move.
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 2, after.begin()));
    EXPECT_EQ(fs::directory_iterator(steam.user / "config")->path(), steam.shortcuts) << "nothing left beside it";

    // Installing again changes nothing.
    add_steam_shortcut(steam.user, steam.game);
    EXPECT_EQ(read_file(steam.shortcuts), after);
}

TEST(SteamShortcuts, OurEarlierEntryIsReplacedInPlaceAndAnotherInstallationsStays) {
    SteamHome steam;
    Json shortcuts = existing_shortcuts;
    // The stale entry keeps our Exe but has another id and other launch options. It must still be
    // recognised, so the match cannot rest on the id.
    Json stale = our_entry(steam.game);
    stale["LaunchOptions"] = "-old";
    stale["appid"] = 7;
    shortcuts["shortcuts"]["1"] = stale;
    // Same name, different Exe: a match by "Tessavon" alone would overwrite this one.
    shortcuts["shortcuts"]["3"] = our_entry(steam.home / "Other place");
    vdf_dump(steam.shortcuts, shortcuts);

    add_steam_shortcut(steam.user, steam.game);
    Json expected = shortcuts.at("shortcuts");
    // The entry is renewed as a whole: "-old" and the id 7 are gone, the number stays "1", and no
    // further entry appears.
    expected["1"] = our_entry(steam.game);
    EXPECT_EQ(entries_of(steam.shortcuts), expected);

    // The other installation's entry is never changed: ours comes after it.
    add_steam_shortcut(steam.user, steam.home / "Third");
    expected["4"] = our_entry(steam.home / "Third");
    EXPECT_EQ(entries_of(steam.shortcuts), expected);
}

TEST(SteamShortcuts, AUserWithoutShortcutsGetsANewFile) {
    SteamHome steam;
    // Only the account's folder exists, so adding the entry has to create config as well as the
    // file in it. The accented game path also checks that the id is computed over the path's UTF-8
    // bytes, as Python's encode() does.
    fs::create_directories(steam.user);
    const fs::path game = steam.home / "Jeux/Tessavon été";
    add_steam_shortcut(steam.user, game);
    EXPECT_EQ(vdf_load(steam.shortcuts), (Json{{"shortcuts", {{"0", our_entry(game)}}}}));
}

TEST(SteamShortcuts, AFileThatDoesNotReadStrictlyIsLeftAsItIs) {
    SteamHome steam;
    using namespace std::string_view_literals;
    // The sv suffix keeps the length, since a plain C string would end at the first zero byte. The
    // literals are split where a hex digit follows an escape: "\x00" directly followed by "0" or
    // "A" would be read as one longer escape.
    const std::string cases[] = {
        "",
        std::string("\x00shortcuts\x00\x00"
                    "0\x00\x01"
                    "AppName\x00X\x00\x08\x08"sv),   // the file's end mark is missing
        std::string("\x00Shortcuts\x00\x08\x08"sv),  // another top map
        std::string("\x00shortcuts\x00\x00"
                    "1\x00\x08\x08\x08"sv),  // entries not numbered from 0
        std::string("\x00shortcuts\x00\x01"
                    "0\x00text\x00\x08\x08"sv),  // an entry that is no map
        std::string("\x00shortcuts\x00\x00"
                    "0\x00\x0a"
                    "t\x00\x01\x02\x03\x04\x05\x06\x07\x08\x08\x08\x08"sv),
    };
    for (const std::string& bad : cases) {
        put_file(steam.shortcuts, bad);
        // The refusal names the file, leaves its bytes alone and leaves no new file beside it.
        EXPECT_EQ(thrown_message<SetupError>([&] { add_steam_shortcut(steam.user, steam.game); }),
                  "Unreadable Steam shortcut file: " + steam.shortcuts.string());
        EXPECT_EQ(file_text(steam.shortcuts), bad);
        EXPECT_FALSE(fs::exists(steam.shortcuts.string() + ".tessavon-setup-new"));
    }
}

TEST(SteamShortcuts, EveryUserIsTriedAndTheFirstFailureReported) {
    SteamHome steam;
    // No account folder exists yet, and that is reported as a failure rather than passed over as
    // nothing to do.
    EXPECT_EQ(thrown_message<SetupError>([&] {
                  std::vector<std::string> written;
                  add_to_steam(steam.game, written);
              }),
              "Steam was not found on this device");

    // Account 100 sorts before 12345678, so the unreadable file is met first and the good one is
    // only written if the loop goes on after a failure.
    const fs::path broken = steam.home / ".local/share/Steam/userdata/100/config/shortcuts.vdf";
    put_file(broken, "not binary VDF");
    vdf_dump(steam.shortcuts, existing_shortcuts);
    std::vector<std::string> written;
    // The exception comes after every account was tried. `written` is filled through a reference,
    // so the caller still learns which files were changed although the call throws.
    EXPECT_EQ(thrown_message<SetupError>([&] { add_to_steam(steam.game, written); }),
              "Unreadable Steam shortcut file: " + broken.string());
    EXPECT_EQ(written, (std::vector<std::string>{steam.shortcuts.string()}));
    EXPECT_EQ(entries_of(steam.shortcuts).size(), 4u);
    EXPECT_EQ(file_text(broken), "not binary VDF");
}

TEST(SteamShortcuts, AFolderWithADoubleQuoteIsRefusedSinceSteamCouldNotStartIt) {
    SteamHome steam;
    vdf_dump(steam.shortcuts, existing_shortcuts);
    const Bytes before = read_file(steam.shortcuts);
    // Exe is stored between double quotes, so a quote inside the path would end it early. The
    // shortcut file itself is readable here, and the refusal must come before anything is written
    // to it.
    EXPECT_EQ(thrown_message<SetupError>([&] { add_steam_shortcut(steam.user, steam.home / "a \"b\""); }),
              "Steam cannot start a game from a folder whose path holds a double quote");
    EXPECT_EQ(read_file(steam.shortcuts), before);
}

}  // namespace
}  // namespace tessavon::setup
