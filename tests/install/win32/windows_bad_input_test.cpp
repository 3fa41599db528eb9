// The real tessavon-setup.exe given what only Windows can give it: a destination on a drive that does not exist,
// a folder whose lock a running setup holds, and manifest paths that Windows would read as other files or devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/sha256.h"
#include "install/destination.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/installation_room.h"
#include "support/scratch_folder.h"
#include "support/windows_setup_process.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Compared in full with the error in the second setup's report, so a change to setup's wording has
// to be made here too.
const std::string held_lock_message =
    "Another setup is using this folder, or an interrupted setup left .tessavon-setup.lock. Close the other setup "
    "before removing a stale lock.";

std::vector<std::string> install_options(const fs::path& destination, const fs::path& report) {
    return {"--install",
            "--iso",
            (demo_folder / "Tessavon.iso").string(),
            "--destination",
            destination.string(),
            "--platform",
            "windows",
            "--no-shortcuts",
            "--report",
            report.string()};
}

// A drive letter with nothing behind it.
std::wstring unmapped_drive() {
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        // The question needs the root with its backslash, Q:\, but the caller gets only Q: and
        // adds the path itself.
        if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return std::wstring(1, letter) + L":";
    }
    // Empty when all nine letters are taken, which the test must check before it builds a path.
    return {};
}

TEST(WindowsBadInput, ADestinationOnADriveThatDoesNotExistFailsWhenItsFolderCannotBeCreated) {
    ScratchFolder scratch;
    const std::wstring drive = unmapped_drive();
    ASSERT_FALSE(drive.empty()) << "every drive letter from Q: to Y: is mapped";
    const fs::path destination = drive + L"\\Games\\Tessavon";
    // Kept in the scratch folder, because a report under the destination could not be written in
    // this case.
    const fs::path report = scratch / "report.json";
    const ChildRun run = run_child(setup_program, install_options(destination, report), scratch.path());
    EXPECT_EQ(run.exit_code, 1u) << run.output;
    const std::string narrow_drive = fs::path(drive).string();
    // The text is what libstdc++ puts into the exception from create_directories, with the path in
    // brackets, such as [Q:\Games\Tessavon]; another standard library words it differently.
    EXPECT_EQ(read_json_file(report).at("error"),
              "filesystem error: cannot create directories: No such file or directory [" + narrow_drive +
                  "\\Games\\Tessavon]");
}

TEST(WindowsBadInput, ASecondSetupOnAFolderARunningSetupHoldsFailsAndTheFirstFinishes) {
    ScratchFolder scratch;
    if (!testing_support::has_room_for_an_installation(scratch.path()))
        GTEST_SKIP() << testing_support::no_room_for_an_installation;
    const fs::path destination = scratch / "game";
    const fs::path lock = destination / ".tessavon-setup.lock";
    std::vector<std::u16string> first_options;
    for (const std::string& option : install_options(destination, scratch / "first.json"))
        first_options.push_back(fs::path(option).u16string());
    // Only the first setup gets this option, because its output is what the test waits on.
    first_options.push_back(u"--progress");
    WindowsSetupProcess first(first_options);
    ASSERT_TRUE(first.wait_for_output("Install game resources: ", 300s)) << first.output();
    // Held still, so that the second setup surely meets the lock while the first one holds it.
    first.suspend();

    const ChildRun second =
        run_child(setup_program, install_options(destination, scratch / "second.json"), scratch.path());
    EXPECT_EQ(second.exit_code, 1u) << second.output;
    EXPECT_EQ(read_json_file(scratch / "second.json").at("error"), held_lock_message);
    // Nor can anyone delete the lock from under the running setup, which would let a second one in.
    EXPECT_FALSE(DeleteFileW(lock.c_str()));
    // Read straight after the failed delete, before another system call can replace it; a sharing
    // violation means that an open handle which does not share deletion guards the lock.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Neither the refused second setup nor the delete may have taken away the first one's lock.
    EXPECT_TRUE(fs::exists(lock));

    // A suspended process cannot exit, so it must run again before finish waits for it.
    first.resume();
    EXPECT_EQ(first.finish(), 0u) << first.output();
    EXPECT_EQ(read_json_file(scratch / "first.json").at("success"), true);
    EXPECT_FALSE(fs::exists(lock));
}

// Size and hash are worked out from the content, so the record fits a file that holds exactly
// that, and a mismatch cannot be the cause of a refusal.
Json asset_record(const std::string& path, const std::string& content) {
    return Json{{"path", path},
                {"archive", "/archive/SOUND.a"},
                {"member", "x"},
                {"bytes", content.size()},
                {"sha256", sha256_hex(as_bytes(content))}};
}

TEST(WindowsBadInput, ManifestPathsThatWindowsWouldReadAsAnotherFileOrADeviceAreRefused) {
    // Windows drops a final dot or space, so "notes." would open "notes"; a device name opens the device.
    struct Case {
        std::string path;
        std::string error;  // empty: the manifest verifies
    };
    // The first row is the control that must verify. The others put the dot or space at the end of
    // a file name or of a folder name, and give device names in upper, lower and mixed case, with
    // an extension and as a folder.
    const Case cases[] = {
        {"sound/notes", ""},
        {"sound/notes.", "Unsafe installed path component"},
        {"sound/notes ", "Unsafe installed path component"},
        {"sound./notes", "Unsafe installed path component"},
        {"sound/NUL", "Reserved Windows installed filename"},
        {"sound/aux.wav", "Reserved Windows installed filename"},
        {"con/notes", "Reserved Windows installed filename"},
        {"sound/Com1.txt", "Reserved Windows installed filename"},
        {"sound/lpt9", "Reserved Windows installed filename"},
    };
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    // The file a dropped dot or space would lead to really exists and is empty as the records say,
    // so a path let through would verify and the test would notice.
    put_file(data / "sound/notes", "");
    for (const Case& c : cases) {
        const Json manifest = {{"format", 1},
                               {"layout_version", 2},
                               {"game", "SLUS_990.77"},
                               {"source", Json::object()},
                               {"assets", Json::array({asset_record(c.path, "")})},
                               {"deferred", Json::array()}};
        write_file(data / "manifest.json", to_json_text(manifest));
        const fs::path report = scratch / "verify.json";
        const ChildRun run = run_child(
            setup_program, {"--verify-installation", data.string(), "--report", report.string()}, scratch.path());
        const Json result = read_json_file(report);
        if (c.error.empty()) {
            EXPECT_EQ(run.exit_code, 0u) << c.path << ": " << result.dump();
            EXPECT_EQ(result.value("assets", 0), 1) << c.path;
        } else {
            EXPECT_EQ(run.exit_code, 1u) << c.path;
            // A report without an error field yields an empty text, which fails the comparison
            // instead of throwing.
            EXPECT_EQ(result.value("error", ""), c.error) << c.path;
        }
    }
}

}  // namespace
}  // namespace tessavon::setup
