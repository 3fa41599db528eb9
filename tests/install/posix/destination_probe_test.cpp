// The destination's write probe on real folders: a folder the user may not write is refused with the system's
// reason, and every probe leaves the folders exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/error.h"
#include "install/destination_probe.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

// The probe's message, or empty when it passed, run as a user without rights on root's folders: the tests may
// run as root, who may write everywhere.
std::string probe_as_user(const fs::path& folder) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        std::string message;
        try {
            probe_destination(folder);
        } catch (const std::exception& error) {
            message = error.what();
        }
        const ssize_t written = ::write(pipe_ends[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
    }
    ::close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, std::size_t(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return message;
}

TEST(DestinationProbe, AFolderTheUserMayNotWriteIsRefusedWithTheSystemsReason) {
    ScratchFolder scratch;
    // Readable by everyone, writable by its owner only (root, or the user itself once the bits are taken away).
    const fs::path locked = scratch / "locked";
    fs::create_directories(locked / "old");
    put_file(locked / "old/save.dat", "a save\n");
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), ::geteuid() == 0 ? 0755 : 0555), 0);
    ASSERT_EQ(::chmod((locked / "old").c_str(), ::geteuid() == 0 ? 0755 : 0555), 0);
    const TreeSnapshot before = snapshot_tree(scratch.path());
    const std::string refused = "Setup cannot write to this folder: Permission denied. Choose another folder.";
    for (const fs::path& folder : {locked, locked / "old", locked / "new/Tessavon"}) {
        EXPECT_EQ(probe_as_user(folder), refused) << folder;
    }
    EXPECT_EQ(snapshot_tree(scratch.path()), before) << describe(snapshot_tree(scratch.path()));
    ::chmod(locked.c_str(), 0755);
    ::chmod((locked / "old").c_str(), 0755);
}

TEST(DestinationProbe, AWritableFolderPassesAndWhatTheProbeMadeIsGoneAgain) {
    ScratchFolder scratch;
    put_file(scratch / "games/Tessavon/saves/slot1.sav", "the player's save\n");
    put_file(scratch / "games/a file", "not a folder\n");
    const TreeSnapshot before = snapshot_tree(scratch.path());
    struct Case {
        fs::path folder;
        std::string message;
    };
    const Case cases[] = {
        {scratch / "games/Tessavon", ""},
        {scratch / "games/new/deeper/Tessavon", ""},
        {scratch / "games/a file/Tessavon", "Setup cannot write to this folder: Not a directory. Choose another folder."},
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            probe_destination(c.folder);
        } catch (const SetupError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message) << c.folder;
        EXPECT_EQ(snapshot_tree(scratch.path()), before) << describe(snapshot_tree(scratch.path()));
    }
}

}  // namespace
}  // namespace tessavon::setup
