// Installed path rules: which relative paths from data pass, with which message the others fail, and links.
#include "core/installed_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/error.h"
#include "core/files.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

using testing_support::setup_error_message;

// Tests the rules for paths taken from data, in two layers. The text rules look at the string
// alone and turn it into a relative path; the second layer joins that path to a base folder and
// refuses links found on the way, optionally reporting the file's identity and remembering folders
// already looked at. A separate walk refuses links anywhere in an existing tree. The link tests
// create real links in a scratch folder, with targets both inside and outside the base.
TEST(SafeInstalledPath, OrdinaryRelativePathsPass) {
    struct Case {
        std::string text;
        fs::path expected;
    };
    // Several names come close to reserved ones. The match is on the whole name before the first
    // dot, with a single digit from 1 to 9 after COM or LPT, so COM0, LPT10, CONSOLE and NULL.txt
    // pass.
    const Case cases[] = {
        {"media/movies/intro.mp4", "media/movies/intro.mp4"},
        {"a//b", "a/b"},  // a run of slashes is one separator
        {"a///b/c", "a/b/c"},
        {"installation.json", "installation.json"},
        {".hidden", ".hidden"},
        {"a.b.c", "a.b.c"},
        {" leading space", " leading space"},
        {"COM0", "COM0"},
        {"LPT10", "LPT10"},
        {"CONSOLE", "CONSOLE"},
        {"con2.txt", "con2.txt"},
        {"COMA", "COMA"},
        {"NULL.txt", "NULL.txt"},
        {"data/AUXILIARY/x", "data/AUXILIARY/x"},
        {"ü/日本.bmp", "ü/日本.bmp"},
    };
    for (const Case& c : cases) {
        // Declared outside the check so that it stays empty if the call throws; the comparison
        // then fails as well, and the loop goes on to the next case.
        fs::path result;
        EXPECT_NO_THROW(result = safe_installed_path(c.text)) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
        EXPECT_TRUE(result.is_relative()) << c.text;
    }
    // The components are kept exactly, in order.
    std::vector<std::string> components;
    for (const fs::path& component : safe_installed_path("media//movies/intro.mp4")) {
        components.push_back(component.string());
    }
    EXPECT_EQ(components, (std::vector<std::string>{"media", "movies", "intro.mp4"}));
}

TEST(SafeInstalledPath, EveryRuleHasItsMessageInOrder) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The rules run in a fixed order: characters, UTF-8, root, components, reserved names. Texts
    // that break two rules pin that order, as "/a\\b" gets the character message although it is
    // absolute too. The zero-byte case gives its length explicitly, since a plain literal would
    // end at "a", a valid name.
    const Case cases[] = {
        {"", "Unsafe installed filename"},
        {"a\\b", "Unsafe installed filename"},
        {"C:/Windows", "Unsafe installed filename"},
        {"a:b", "Unsafe installed filename"},
        {"a<b", "Unsafe installed filename"},
        {"a>b", "Unsafe installed filename"},
        {"a\"b", "Unsafe installed filename"},
        {"a|b", "Unsafe installed filename"},
        {"a?b", "Unsafe installed filename"},
        {"a*b", "Unsafe installed filename"},
        {"a\tb", "Unsafe installed filename"},
        {"a\nb", "Unsafe installed filename"},
        {std::string("a\0b", 3), "Unsafe installed filename"},
        {"\x1F", "Unsafe installed filename"},
        // The character checks come before the text check and the text check before the root check.
        {"/a\\b", "Unsafe installed filename"},
        {"a/caf\xE9", "Invalid UTF-8 text"},
        {"/caf\xE9", "Invalid UTF-8 text"},
        {"/", "Absolute installed filename"},
        {"/etc/passwd", "Absolute installed filename"},
        {"//server/share", "Absolute installed filename"},
        {".", "Unsafe installed path component"},
        {"..", "Unsafe installed path component"},
        {"a/../b", "Unsafe installed path component"},
        {"a/./b", "Unsafe installed path component"},
        {"../outside", "Unsafe installed path component"},
        {"a/", "Unsafe installed path component"},
        {"a//", "Unsafe installed path component"},
        {"name.", "Unsafe installed path component"},
        {"folder./file", "Unsafe installed path component"},
        {"name ", "Unsafe installed path component"},
        {"folder /file", "Unsafe installed path component"},
        {"con", "Reserved Windows installed filename"},
        {"Con.txt", "Reserved Windows installed filename"},
        {"PRN", "Reserved Windows installed filename"},
        {"nul.dat", "Reserved Windows installed filename"},
        {"lpt1.log", "Reserved Windows installed filename"},
        {"COM9", "Reserved Windows installed filename"},
        {"AUX.tar.gz", "Reserved Windows installed filename"},
        {"data/aux/x.bin", "Reserved Windows installed filename"},
        // The component rule is checked before the reserved-name rule.
        {"con.", "Unsafe installed path component"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters and stray bytes, which would garble the failure
        // output if printed raw.
        EXPECT_EQ(setup_error_message([&] { safe_installed_path(c.text); }), c.error) << testing::PrintToString(c.text);
    }
}

// Sets up a base folder and, beside it, a folder called elsewhere that links can point to, so
// following one would lead out of the base.
class InstalledPathLinks : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "base");
        fs::create_directories(folder_ / "elsewhere");
        base_ = folder_ / "base";
    }

    testing_support::ScratchFolder scratch_;
    // Takes its value from scratch_, so it must be declared after it.
    fs::path folder_ = scratch_.path();
    fs::path base_;
};

TEST_F(InstalledPathLinks, APathOfOrdinaryFoldersIsJoinedToTheBase) {
    fs::create_directories(base_ / "data" / "media");
    EXPECT_EQ(installed_path(base_, "data/media/new.bmp"), base_ / "data" / "media" / "new.bmp");
    // None of these folders exist. A missing part cannot be a link, so the path passes and is
    // simply joined.
    EXPECT_EQ(installed_path(base_, "not/there/yet.bin"), base_ / "not" / "there" / "yet.bin");
}

TEST_F(InstalledPathLinks, ALinkAnywhereBelowTheBaseIsRefused) {
    fs::create_directories(base_ / "data");
    fs::create_directory_symlink(folder_ / "elsewhere", base_ / "data" / "media");
    write_file(folder_ / "elsewhere" / "target.bin", std::string("x"));
    fs::create_symlink(folder_ / "elsewhere" / "target.bin", base_ / "data" / "file.bin");
    // An existence test follows links and would report this one as missing, so the check has to
    // look at the link itself.
    fs::create_symlink(folder_ / "gone", base_ / "data" / "dangling.bin");
    const char* refused[] = {
        "data/media/file-not-there-yet.bin",  // a linked folder on the way, the file itself missing
        "data/media",
        "data/file.bin",      // the file itself a link
        "data/dangling.bin",  // a link to nothing is still a link
    };
    for (const char* text : refused) {
        EXPECT_EQ(setup_error_message([&] { installed_path(base_, text); }),
                  "Installed path contains a symbolic link or junction")
            << text;
        // The overload that also reports an identity must refuse the same paths with the same
        // message.
        std::optional<platform::FileIdentity> identity;
        EXPECT_EQ(setup_error_message([&] { installed_path(base_, text, identity); }),
                  "Installed path contains a symbolic link or junction")
            << text;
    }
    // The rules of the text come first.
    EXPECT_EQ(setup_error_message([&] { installed_path(base_, "data/media/../x"); }),
              "Unsafe installed path component");
}

// A pass over many files looks at a folder once, and still refuses every link: a folder beside a checked one whose
// name starts the same, a link inside a checked folder, and a link it has refused already, asked again.
TEST_F(InstalledPathLinks, APassThatLooksAtEachFolderOnceStillRefusesEveryLink) {
    write_file(base_ / "data" / "plain" / "a.bin", std::string("a"));
    // "plainer" begins with the text of "plain", a folder that passes. Comparing remembered
    // folders by bare prefix would let this link through.
    fs::create_directory_symlink(folder_ / "elsewhere", base_ / "data" / "plainer");
    fs::create_directory_symlink(folder_ / "elsewhere", base_ / "data" / "plain" / "deep");
    // This link points to an ordinary file inside the base and is refused all the same: being a
    // link counts, not where it leads.
    fs::create_symlink(base_ / "data" / "plain" / "a.bin", base_ / "data" / "plain" / "b.bin");
    // Shared by all calls below, so each one meets what the earlier ones remembered.
    CheckedFolders checked;
    // Run before the loop so that "plain" is already remembered, and again after each refusal to
    // show that a refused path does not spoil what was remembered. The identity starts empty each
    // time, so a value must come from this call.
    auto plain_passes = [&] {
        std::optional<platform::FileIdentity> identity;
        EXPECT_EQ(installed_path(base_, "data/plain/a.bin", identity, checked), base_ / "data" / "plain" / "a.bin");
        EXPECT_TRUE(identity);
    };
    plain_passes();
    // The first path comes back at the end: a refused folder must not be remembered as one that
    // passed.
    const char* refused[] = {"data/plainer/x.bin", "data/plain/deep/x.bin", "data/plain/deep", "data/plain/b.bin",
                             "data/plainer/x.bin"};
    for (const char* text : refused) {
        std::optional<platform::FileIdentity> identity;
        EXPECT_EQ(setup_error_message([&] { installed_path(base_, text, identity, checked); }),
                  "Installed path contains a symbolic link or junction")
            << text;
        // The overload without an identity uses the same remembered folders and must not be more
        // lenient.
        EXPECT_EQ(setup_error_message([&] { installed_path(base_, text, checked); }),
                  "Installed path contains a symbolic link or junction")
            << text;
        plain_passes();
    }
    // A file that does not exist yet still passes in a folder that was looked at before.
    EXPECT_EQ(installed_path(base_, "data/plain/new.bin", checked), base_ / "data" / "plain" / "new.bin");
}

TEST(FolderTextLength, IsTheTextUpToTheLastSeparator) {
    // The result is the index of the last separator, which is also the length of the folder's
    // text: "/inst" and "/data" are five characters each, giving 10.
    EXPECT_EQ(folder_text_length("/inst/data/a.wav"), 10u);
    EXPECT_EQ(folder_text_length("/a.wav"), 0u);
    // No separator at all gives npos, which callers must keep apart from 0, the answer for a file
    // directly below the root.
    EXPECT_EQ(folder_text_length("a.wav"), fs::path::string_type::npos);
    EXPECT_EQ(folder_text_length("/inst/data/"), 10u);
}

// The look that finds no link at the end gives the regular file's identity, and nothing for anything else.
TEST_F(InstalledPathLinks, TheFileIdentityComesWithThePath) {
    write_file(base_ / "data" / "file.bin", std::string("four"));
    std::optional<platform::FileIdentity> identity;
    EXPECT_EQ(installed_path(base_, "data/file.bin", identity), base_ / "data" / "file.bin");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity, platform::file_identity(base_ / "data" / "file.bin"));
    EXPECT_EQ(identity->size, 4u);
    for (const char* other : {"data", "data/missing.bin", "missing/file.bin"}) {
        // Filled beforehand, so an empty result proves that the call clears an old value instead
        // of leaving it.
        identity = platform::FileIdentity{};
        EXPECT_NO_THROW(installed_path(base_, other, identity)) << other;
        EXPECT_FALSE(identity) << other;
    }
}

TEST_F(InstalledPathLinks, TheBaseItselfIsNotChecked) {
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "linked-base");
    // The base comes back as it was given, with the link in it unresolved; checking starts below
    // it.
    EXPECT_EQ(installed_path(folder_ / "linked-base", "a/b"), folder_ / "linked-base" / "a" / "b");
}

TEST_F(InstalledPathLinks, IsReparsePointIsTrueOnlyForLinks) {
    write_file(base_ / "file", std::string("x"));
    fs::create_symlink(base_ / "file", base_ / "file-link");
    fs::create_directory_symlink(folder_ / "elsewhere", base_ / "folder-link");
    fs::create_symlink(base_ / "gone", base_ / "dangling");
    EXPECT_FALSE(is_reparse_point(base_ / "file"));
    EXPECT_FALSE(is_reparse_point(base_));
    EXPECT_FALSE(is_reparse_point(base_ / "missing"));
    // Asking for something below a plain file is an error to the system, yet here it counts as not
    // being a link.
    EXPECT_FALSE(is_reparse_point(base_ / "file" / "below-a-file"));
    EXPECT_TRUE(is_reparse_point(base_ / "file-link"));
    EXPECT_TRUE(is_reparse_point(base_ / "folder-link"));
    // The target is missing, so a query that follows links would find nothing; the answer must
    // come from the link itself.
    EXPECT_TRUE(is_reparse_point(base_ / "dangling"));
}

TEST_F(InstalledPathLinks, RefuseLinksInTreeWalksEverythingBelowWithoutFollowingLinks) {
    // A tree that does not exist has nothing to refuse, so it passes without an error.
    EXPECT_NO_THROW(refuse_links_in_tree(folder_ / "does-not-exist"));
    fs::create_directories(base_ / "data" / "media" / "movies");
    write_file(base_ / "data" / "media" / "movies" / "a.mp4", std::string("x"));
    EXPECT_NO_THROW(refuse_links_in_tree(base_));

    const std::string message = "Installation contains a symbolic link or junction";
    // Three folders down and pointing to nothing, so the walk must go all the way and must not
    // skip entries whose target is missing.
    fs::create_symlink(folder_ / "gone", base_ / "data" / "media" / "movies" / "dangling");
    EXPECT_EQ(setup_error_message([&] { refuse_links_in_tree(base_); }), message);
    // Removed so that the next refusal can come from the folder link alone.
    fs::remove(base_ / "data" / "media" / "movies" / "dangling");

    fs::create_directory_symlink(folder_ / "elsewhere", base_ / "data" / "linked");
    EXPECT_EQ(setup_error_message([&] { refuse_links_in_tree(base_); }), message);

    fs::create_directory_symlink(base_, folder_ / "linked-tree");
    EXPECT_EQ(setup_error_message([&] { refuse_links_in_tree(folder_ / "linked-tree"); }), message);
    // The root itself can be a dangling link. Taking it for a tree that does not exist would let
    // it pass, unlike the missing root above.
    fs::create_symlink(folder_ / "gone", folder_ / "dangling-tree");
    EXPECT_EQ(setup_error_message([&] { refuse_links_in_tree(folder_ / "dangling-tree"); }), message);
}

TEST_F(InstalledPathLinks, RefuseLinksInTreeReportsAQueryFailureAsTheExistsOperation) {
    // 300 characters exceed the usual limit of 255 for one name, so the query itself fails, which
    // is not the same as finding nothing.
    fs::path too_long = folder_ / std::string(300, 'a');  // a name no file system here accepts
    try {
        refuse_links_in_tree(too_long);
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        // The failure must come through as a filesystem_error that names the operation and the
        // path, not as a SetupError about links.
        EXPECT_NE(std::string(error.what()).find("exists"), std::string::npos) << error.what();
        EXPECT_EQ(error.path1(), too_long);
    }
    // A folder on the way that is a file: not found, so nothing to refuse.
    write_file(folder_ / "file", std::string("x"));
    EXPECT_NO_THROW(refuse_links_in_tree(folder_ / "file" / "tree"));
}

}  // namespace
}  // namespace tessavon::setup
