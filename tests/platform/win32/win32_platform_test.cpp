// The Win32 platform layer against the system itself (run under Wine): the command line as CommandLineToArgvW
// splits it, the lock, GUIDs, SHA-256 through BCrypt, and child processes with their handle list.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "platform/folder_listing.h"
#include "platform/guid.h"
#include "platform/lock_file.h"
#include "platform/process.h"
#include "platform/shell_link.h"
#include "platform/startup.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using testing_support::thrown_message;

// A folder below `base` whose path has at least `length` characters.
fs::path folder_of_length(const fs::path& base, std::size_t length) {
    // Each step adds a separator and 26 letters, so the result may pass `length` by up to 26. From
    // a base of 50 characters, a length of 200 gives 50 + 6 * 27 = 212. A base that is already
    // long enough comes back unextended.
    fs::path folder = base;
    while (folder.native().size() < length) folder /= "abcdefghijklmnopqrstuvwxyz";
    fs::create_directories(folder);
    return folder;
}

// Copies UTF-16 units one for one in both directions, which works because wchar_t is 16 bits wide
// on Windows. Surrogate pairs pass through unchanged.
std::vector<std::u16string> split_by_windows(const std::u16string& line) {
    std::wstring wide(line.begin(), line.end());
    int count = 0;
    wchar_t** list = CommandLineToArgvW(wide.c_str(), &count);
    // An ASSERT can't be used in a function that returns a value, so the test goes on after a null
    // list. The loop condition then keeps it from being read.
    EXPECT_NE(list, nullptr);
    std::vector<std::u16string> arguments;
    for (int i = 0; list != nullptr && i < count; ++i) {
        std::wstring argument(list[i]);
        arguments.emplace_back(argument.begin(), argument.end());
    }
    // The pointers and the strings they name share one block, so a single LocalFree releases them
    // all, and only after they have been copied.
    LocalFree(list);
    return arguments;
}

TEST(Win32CommandLine, QuotedArgumentsComeBackFromCommandLineToArgvW) {
    // Backslashes matter only in front of a quote, where each must be doubled and the quote
    // escaped: a\"b has to travel as a\\\"b, with three backslashes. An empty argument needs
    // quotes or it would vanish from the line. The first word is split by simpler rules without
    // escapes, so each case opens with a name that has no quote or trailing backslash.
    const std::vector<std::vector<std::u16string>> cases = {
        {u"C:\\Program Files\\setup.exe", u"--iso", u"C:\\dir\\"},
        {u"prog", u"a\"b", u"a\\\"b", u"a\\\\\"b", u""},
        {u"prog", u"two words", u"\ttab", u"trailing\\\\", u"\\\\server\\share\\"},
        {u"prog", u"Tessavon \u00fc \u65e5\u672c.iso", u"--convert-movie", u"\"quoted\""},
    };
    for (const auto& arguments : cases) {
        std::u16string line;
        for (const std::u16string& argument : arguments) {
            if (!line.empty()) line.push_back(u' ');
            line += platform::quote_argument(argument);
        }
        EXPECT_EQ(split_by_windows(line), arguments) << utf16_to_utf8(line);
    }
}

TEST(Win32Lock, ASecondLockOfTheSameFileFailsWithTheCallersMessageUntilTheFileGoes) {
    ScratchFolder folder;
    fs::path lock = folder / ".tessavon-setup.lock";
    int handle = platform::create_exclusive_file(lock, "held");
    EXPECT_EQ(thrown_message<SetupError>([&] { platform::create_exclusive_file(lock, "held"); }), "held");
    platform::close_file(handle);
    // Closing the handle leaves the file in place, and its existence is what holds the lock. Only
    // removing the file lets the next creation succeed.
    EXPECT_EQ(thrown_message<SetupError>([&] { platform::create_exclusive_file(lock, "held"); }), "held");
    fs::remove(lock);
    platform::close_file(platform::create_exclusive_file(lock, "held"));
    // A failure for another cause, here a missing parent folder, must not be reported with the
    // caller's "held" text.
    std::string missing = thrown_message<SetupError>(
        [&] { platform::create_exclusive_file(folder / "no-such-folder" / "lock", "held"); });
    EXPECT_TRUE(missing.starts_with("Cannot create ")) << missing;
}

TEST(Win32Guid, GuidsHaveTheRegistryFormAndDiffer) {
    // The fixed 4 marks a random (version 4) GUID. The fourth group starts with 8, 9, A or B
    // because its top two bits are the variant, 10.
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string guid = platform::random_guid_text();
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    // The set drops duplicates, so 50 entries mean that no GUID came twice.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Win32Sha256, BCryptGivesTheStandardDigestsAcrossPieces) {
    EXPECT_EQ(sha256_hex(ByteView()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 pieces;
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // Fed one byte at a time, so state must carry over between calls. The text has 56 bytes; with
    // the padding byte and the 8-byte length that makes 65, which pushes the padding into a second
    // 64-byte block.
    for (char c : text) pieces.add(ByteView(reinterpret_cast<const std::uint8_t*>(&c), 1));
    EXPECT_EQ(pieces.finish(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Win32ChildProcess, OnlyThePipeAndTheNullInputAreInherited) {
    ScratchFolder folder;
    // The event is marked inheritable, so plain handle inheritance would give the child the same
    // handle value. The child gets that value as decimal text and reports whether it names
    // anything there.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE open_in_parent = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(open_in_parent, nullptr);
    auto value = std::to_string(reinterpret_cast<std::uintptr_t>(open_in_parent));
    auto run = testing_support::run_child(testing_support::test_child, {"handle", value}, folder.path());
    // Closed only after the child has ended, so the handle was still open in the parent when the
    // child looked.
    CloseHandle(open_in_parent);
    EXPECT_EQ(run.output, "closed");
    EXPECT_EQ(run.exit_code, 1u);
}

TEST(Win32ChildProcess, ExitCodesComeBackWhole) {
    ScratchFolder folder;
    // Exit codes are 32 bits and read as unsigned: -1073741819 comes back as 4294967296 -
    // 1073741819 = 3221225477.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"0", 0u}, {"1", 1u}, {"-1073741819", 3221225477u}};
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(testing_support::run_child(testing_support::test_child, {"exit", given}, folder.path()).exit_code,
                  expected)
            << given;
    }
}

TEST(Win32ChildProcess, KillEndsTheChildAtOnceWithExitCodeTwo) {
    ScratchFolder folder;
    platform::ChildProcess child(testing_support::test_child,
                                 {path_to_utf8(testing_support::test_child), "wait", "60"}, folder.path());
    // Still running after 200 ms, so the kill below has a live process to end.
    EXPECT_FALSE(child.wait_for_exit(std::chrono::milliseconds(200)));
    auto started = std::chrono::steady_clock::now();
    child.kill();
    EXPECT_TRUE(child.wait_for_exit(std::chrono::milliseconds(5000)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Left alone, the child would sleep 60 seconds and return 0, so a 2 can only come from the
    // kill.
    EXPECT_EQ(child.exit_code(), 2u);
}

TEST(Win32ChildProcess, AChildStartsInAFolderLongerThanACurrentFolderMayBe) {
    // The movie workers start in the movie folder, which a deep destination puts past 260 characters.
    ScratchFolder scratch;
    // The lengths are minimums. All four folders grow from the same base with the same names, so
    // the longer ones lie inside the shorter ones.
    for (std::size_t length : {200u, 258u, 300u, 600u}) {
        fs::path folder = folder_of_length(scratch.path(), length);
        auto run = testing_support::run_child(testing_support::test_child, {"cwd", "-"}, folder);
        EXPECT_EQ(run.exit_code, 1u) << run.output;  // what that behaviour of the child ends with
        // Compares the folders themselves rather than their text, so the child may report its
        // folder in another spelling.
        EXPECT_TRUE(fs::equivalent(fs::path(run.output), folder)) << length << ": " << run.output;
    }
}

TEST(Win32ChildProcess, StartFailuresUseTheCallersWords) {
    ScratchFolder folder;
    platform::ChildStartMessages messages;
    messages.start = "Cannot start the native movie worker";
    EXPECT_EQ(thrown_message<SetupError>([&] {
                  platform::ChildProcess child(folder / "missing.exe", {"missing.exe"}, folder.path(), messages);
              }),
              "Cannot start the native movie worker");
}

TEST(Win32FolderListing, FoldersDeeperThanAPlainPathMayBeAreReadWhole) {
    ScratchFolder scratch;
    for (std::size_t length : {100u, 300u, 1200u}) {
        // Each length gets a tree of its own, so a folder holds just the two entries made here and
        // the walk for links covers one depth at a time.
        const fs::path folder = folder_of_length(scratch / std::to_string(length), length);
        fs::create_directory(folder / "inner");
        std::ofstream(folder / "file.bin") << "x";
        auto entries = platform::folder_entries(folder);
        // Sorted because the order of a listing isn't promised; file.bin then comes before inner.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        ASSERT_EQ(entries.size(), 2u) << length;
        EXPECT_EQ(entries[0].path, folder / "file.bin");
        EXPECT_FALSE(entries[0].is_folder);
        EXPECT_EQ(entries[1].path, folder / "inner");
        EXPECT_TRUE(entries[1].is_folder);
        EXPECT_TRUE(platform::folder_entries(folder / "inner").empty());
        // The whole tree below the shallowest folder, walked for links.
        EXPECT_NO_THROW(refuse_links_in_tree(scratch / std::to_string(length))) << length;
    }
    std::error_code error;
    // The overload with an error code returns an empty list and sets the code, while the one
    // without it throws.
    EXPECT_TRUE(platform::folder_entries(scratch / "missing", error).empty());
    EXPECT_TRUE(error);
    EXPECT_THROW(platform::folder_entries(scratch / "missing"), fs::filesystem_error);
}

TEST(Win32ShellLink, ADeepProgramIsLinkedByItsShortNameAndReadBackByItsLongOne) {
    // Declared first so that it is destroyed last and COM stays initialised for all the shortcut
    // calls.
    platform::ComApartment com(platform::ComThreading::apartment);
    ScratchFolder scratch;
    // Deep enough to need the short names, then too deep even for them.
    const fs::path deep = folder_of_length(scratch / "deep", 300);
    // A short name cuts a level of 27 characters, separator included, to about 9. A third of 300
    // fits within the 260-character limit, but a third of 1000 does not.
    const fs::path deeper = folder_of_length(scratch / "deeper", 1000);
    for (const fs::path& folder : {deep, deeper}) std::ofstream(folder / "tessavon.exe") << "x";

    const fs::path link = scratch / "Tessavon.lnk";
    platform::write_shortcut(link, {deep / "tessavon.exe", deep, "Tessavon", deep / "tessavon.exe"});
    EXPECT_EQ(platform::shortcut_target(link), path_to_utf8(deep / "tessavon.exe"));

    // Rather no shortcut than one whose program is lost on the way.
    const fs::path lost = scratch / "Lost.lnk";
    EXPECT_EQ(
        thrown_message<SetupError>([&] {
            platform::write_shortcut(lost, {deeper / "tessavon.exe", deeper, "Tessavon", deeper / "tessavon.exe"});
        }),
        "Cannot save shortcut");
    // The refused save must leave no file behind, not even a broken shortcut.
    EXPECT_FALSE(fs::exists(lost));
}

}  // namespace
}  // namespace tessavon::setup
