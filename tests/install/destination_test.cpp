// Destination rules, the default folders and the free-space rule, on real folders.
#include "install/destination.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/error.h"
#include "platform/free_space.h"
#include "support/error_message.h"
#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// Restores the system's free-space query when a test ends.
struct FreeSpaceQueryGuard {
    // The query set by a test stays in place after the test ends, so a replacement left behind
    // would reach later tests and use captured locals that no longer exist.
    ~FreeSpaceQueryGuard() { set_free_space_query({}); }
};

// Everything but the image path keeps its default, so a refusal in the tests below depends on the
// destination and the image alone.
InstallOptions with_iso(const fs::path& iso) {
    InstallOptions options;
    options.iso_path = iso;
    return options;
}

}  // namespace

TEST(ValidateDestination, ReturnsTheAbsoluteNormalFolder) {
    ScratchFolder folder;
    // A relative destination is resolved against the current folder, which belongs to the whole
    // process. It is put back right after the call, before anything is compared.
    fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    // The dot drops out and "x/.." cancels, which leaves games/Tessavon below the scratch folder.
    // No folder named x exists, so this has to work on the path's text.
    fs::path relative = validate_destination("games/./x/../Tessavon", {});
    fs::current_path(previous);
    EXPECT_EQ(relative, folder / "games/Tessavon");
    // A path with a trailing slash has an extra empty last element and would not compare equal, so
    // the slash must be gone from the result.
    EXPECT_EQ(validate_destination(folder / "Tessavon/", {}), folder / "Tessavon");
    // Only the root itself is refused; a folder directly below it is a valid choice.
    EXPECT_EQ(validate_destination("/tessavon-below-root", {}), fs::path("/tessavon-below-root"));
    EXPECT_FALSE(fs::exists(folder / "games"));  // nothing is created
}

TEST(ValidateDestination, RefusesEachRuleWithItsMessage) {
    ScratchFolder folder;
    fs::create_directories(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "link");
    // The odd capitals show that the folder name is matched without regard to case, both for the
    // folder itself and for anything below it.
    fs::create_directories(folder / "SoUrCeS/game");
    // Holding both sources and project is what marks a project root. The next test shows that
    // sources alone is not enough.
    fs::create_directories(folder / "project-root/sources");
    fs::create_directories(folder / "project-root/project");
    put_file(folder / "game/iso/Tessavon.iso", "image");
    put_file(folder / "a-file", "x");
    // The image reached from outside the folder through a link to it, or to the folder that holds it.
    fs::create_symlink(folder / "game/iso/Tessavon.iso", folder / "linked.iso");
    fs::create_directory_symlink(folder / "game/iso", folder / "discs");

    // An empty iso means that no image is chosen, so the rule about the source image cannot be the
    // one that answers.
    struct Case {
        fs::path destination;
        fs::path iso;
        const char* message;
    };
    // Several rows reach one rule by different routes. "/tmp/.." becomes the root only once
    // normalised, "link/below/deeper" has the link in a parent and its last folders do not exist,
    // and "GAME" differs from the image's folder only in case. The image path itself also counts
    // as containing the image.
    const Case cases[] = {
        {"", "", "Choose an installation folder"},
        {"/", "", "Choose a game folder rather than a drive root"},
        {"/.", "", "Choose a game folder rather than a drive root"},
        {"/tmp/..", "", "Choose a game folder rather than a drive root"},
        {folder / "link", "", "Choose a folder without symbolic links or junctions"},
        {folder / "link/below/deeper", "", "Choose a folder without symbolic links or junctions"},
        {folder / "SoUrCeS", "", "The sources folder is read-only"},
        {folder / "SoUrCeS/game", "", "The sources folder is read-only"},
        {folder / "sources/not-yet", "", "The sources folder is read-only"},
        {folder / "game", folder / "game/iso/Tessavon.iso",
         "Choose an installation folder that does not contain the source ISO"},
        {folder / "GAME", folder / "game/iso/Tessavon.iso",
         "Choose an installation folder that does not contain the source ISO"},
        {folder / "game/iso/Tessavon.iso", folder / "game/iso/Tessavon.iso",
         "Choose an installation folder that does not contain the source ISO"},
        {folder / "game", folder / "linked.iso", "Choose an installation folder that does not contain the source ISO"},
        {folder / "game", folder / "discs/Tessavon.iso",
         "Choose an installation folder that does not contain the source ISO"},
        {folder / "project-root", "", "Choose a separate game folder rather than the project root"},
        {folder / "a-file", "", "The installation folder is already a file"},
    };
    for (const Case& c : cases) {
        // All refusals throw the same type, so the exact message is what proves which rule stopped
        // the destination.
        EXPECT_EQ(thrown_message<SetupError>([&] { validate_destination(c.destination, with_iso(c.iso)); }), c.message)
            << c.destination;
    }
}

TEST(ValidateDestination, AcceptsSiblingsNewFoldersAndHalfAProjectRoot) {
    ScratchFolder folder;
    // The name game2 begins with "game", so comparing the paths as plain text would wrongly place
    // this image inside the destination "game". Whole folder names have to be compared.
    put_file(folder / "game2/Tessavon.iso", "image");
    fs::create_directories(folder / "has-sources/sources");
    InstallOptions options = with_iso(folder / "game2/Tessavon.iso");
    EXPECT_EQ(validate_destination(folder / "game", options), folder / "game");
    EXPECT_EQ(validate_destination(folder / "new/deeper", options), folder / "new/deeper");
    // This folder has sources but no project beside it, so it does not count as a project root.
    EXPECT_EQ(validate_destination(folder / "has-sources", options), folder / "has-sources");
    // The name ends in "sources" but is not equal to it, so the read-only rule must not apply.
    EXPECT_EQ(validate_destination(folder / "resources", options), folder / "resources");
}

TEST(DefaultDestination, WindowsGoesToTheLocalApplicationDataAndSteamDeckToTheHomeGamesFolder) {
    ScratchFolder folder;
    {
        ScopedVariable data("XDG_DATA_HOME", (folder / "xdg-data").c_str());
        EXPECT_EQ(default_destination(Platform::windows), folder / "xdg-data/Programs/Tessavon");
    }
    {
        // With no XDG_DATA_HOME the data folder falls back to .local/share below HOME.
        ScopedVariable data("XDG_DATA_HOME", nullptr);
        ScopedVariable home("HOME", folder.path().c_str());
        EXPECT_EQ(default_destination(Platform::windows), folder / ".local/share/Programs/Tessavon");
    }
    {
        // A relative XDG_DATA_HOME is ignored instead of being resolved against the current
        // folder. With HOME missing too, no base is left and the call has to fail.
        ScopedVariable data("XDG_DATA_HOME", "relative/ignored");
        ScopedVariable home("HOME", nullptr);
        EXPECT_EQ(thrown_message<SetupError>([] { default_destination(Platform::windows); }),
                  "Cannot locate the user Programs folder");
    }
    {
        // The Steam Deck version is installed on this device, never inside setup's own folder.
        ScopedVariable home("HOME", folder.path().c_str());
        EXPECT_EQ(default_destination(Platform::steamdeck), folder / "Games/Tessavon");
    }
    {
        ScopedVariable home("HOME", nullptr);
        EXPECT_EQ(thrown_message<SetupError>([] { default_destination(Platform::steamdeck); }),
                  "Cannot locate the user Games folder");
    }
}

TEST(FreeSpace, NeedsSixGibibytesOnTheNearestExistingFolder) {
    // Declared first, the guard is destroyed last, after the locals that the query below captures.
    FreeSpaceQueryGuard guard;
    ScratchFolder folder;
    fs::path asked;
    std::optional<std::uint64_t> answer;
    // Both locals are captured by reference: the test changes the answer between calls without
    // setting a new query, and sees which folder was asked about.
    set_free_space_query([&](const fs::path& path) {
        asked = path;
        return answer;
    });
    const char* too_little = "Setup requires at least 6 GiB of free space";

    // 6 x 1024 x 1024 x 1024 = 6442450944 bytes, so exactly 6 GiB is enough and one byte less,
    // tried below, is not.
    answer = 6442450944ULL;
    EXPECT_NO_THROW(check_free_space(folder / "not/yet/there"));
    // None of not, yet and there exists, so the check climbs to the scratch folder before it asks.
    EXPECT_EQ(asked, folder.path());
    answer = 6442450943ULL;
    EXPECT_EQ(thrown_message<SetupError>([&] { check_free_space(folder.path()); }), too_little);
    // A query without an answer counts as too little space, so an unknown amount never lets an
    // installation through.
    answer = std::nullopt;
    EXPECT_EQ(thrown_message<SetupError>([&] { check_free_space(folder.path()); }), too_little);
}

TEST(FreeSpace, SystemQueryAnswersForRealFoldersAndFailsForMissingOnes) {
    ScratchFolder folder;
    std::optional<std::uint64_t> available = platform::available_bytes(folder.path());
    // The value is dereferenced on the next line, so the test must stop here if there is none.
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    // The system query does not climb to a parent as check_free_space does; a missing folder
    // simply has no answer.
    EXPECT_FALSE(platform::available_bytes(folder / "missing").has_value());
    // The rule itself, with the system's answer, agrees with that answer.
    if (*available >= required_free_bytes) {
        // How much space the machine has is not known beforehand, so the branch taken follows the
        // system's own figure.
        EXPECT_NO_THROW(check_free_space(folder.path()));
    } else {
        EXPECT_THROW(check_free_space(folder.path()), SetupError);
    }
}
