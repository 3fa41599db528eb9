// The lock file of an installation folder: one setup at a time, released on every way out.
#include "install/install_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/error.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// One text serves both situations, because the mere presence of the file cannot tell a running
// setup from an interrupted one.
constexpr const char* stale_lock =
    "Another setup is using this folder, or an interrupted setup left .tessavon-setup.lock. Close the other setup "
    "before removing a stale lock.";

}  // namespace

TEST(InstallLock, HoldsAnEmptyLockFileAndRemovesItWhenReleased) {
    ScratchFolder folder;
    fs::path lock_file = folder / ".tessavon-setup.lock";
    {
        // The lock lives as long as this block, and leaving the block is the only release here.
        InstallLock lock(folder.path());
        EXPECT_EQ(lock.lock_path(), lock_file);
        ASSERT_TRUE(fs::is_regular_file(lock_file));
        EXPECT_EQ(fs::file_size(lock_file), 0u);
    }
    EXPECT_FALSE(fs::exists(lock_file));
    { InstallLock again(folder.path()); }
    EXPECT_FALSE(fs::exists(lock_file));
}

TEST(InstallLock, SecondLockOnAHeldFolderFailsAtOnceAndLeavesTheFirstHeld) {
    ScratchFolder folder;
    InstallLock first(folder.path());
    // Both locks are in one process, so the refusal rests on the file's existence. The second
    // constructor throws, which means its destructor never runs and the first lock's file stays.
    EXPECT_EQ(thrown_message<SetupError>([&] { InstallLock second(folder.path()); }), stale_lock);
    EXPECT_TRUE(fs::exists(first.lock_path()));
}

TEST(InstallLock, AnExistingLockFailsWithTheStaleLockMessageAndAnyOtherFailureWithTheSystemsReason) {
    ScratchFolder folder;
    put_file(folder / "stale/.tessavon-setup.lock", "");
    // Anything at the lock path counts as an existing lock, even a folder.
    fs::create_directories(folder / "folder-in-the-way/.tessavon-setup.lock");
    fs::create_directories(folder / "read-only");
    // Without write permission the folder can be entered and listed, but no file can be created in
    // it.
    fs::permissions(folder / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* name;
        std::string message;
    };
    // The folder "missing" is never made, and the expected error shows that taking a lock does not
    // create its parent.
    const Case cases[] = {
        {"stale", stale_lock},
        {"folder-in-the-way", stale_lock},
        {"missing", "Cannot create " + (folder / "missing/.tessavon-setup.lock").string() +
                        ": No such file or directory"},
        {"read-only", "Cannot create " + (folder / "read-only/.tessavon-setup.lock").string() +
                          ": Permission denied"},
    };
    for (const Case& c : cases) {
        if (::geteuid() == 0 && std::string(c.name) == "read-only") continue;  // root may write anywhere
        EXPECT_EQ(thrown_message<SetupError>([&] { InstallLock lock(folder / c.name); }), c.message) << c.name;
    }
    fs::permissions(folder / "read-only", fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folder / "stale/.tessavon-setup.lock"));  // a lock we did not take is not ours to remove
}

TEST(InstallLock, ALockFileThatCannotBeDeletedIsNamedByRelease) {
    ScratchFolder folder;
    fs::create_directories(folder / "held");
    InstallLock lock(folder / "held");
    // Replaced by a non-empty folder, the lock path cannot be deleted as a file.
    fs::remove(lock.lock_path());
    // Putting a file inside makes the lock path a non-empty folder, which a plain delete cannot
    // remove.
    put_file(lock.lock_path() / "inside", "in the way");
    // Release reports a failed deletion as text instead of throwing it.
    const std::string text = lock.release();
    EXPECT_TRUE(text.starts_with(lock.lock_path().string() + ": ")) << text;
    // The 2 is the length of ": ", so at least one character of a reason must follow the path.
    EXPECT_GT(text.size(), lock.lock_path().string().size() + 2);
    // The folder is still in the way, yet the second call returns nothing: the first one gave up
    // the lock even though the deletion failed.
    EXPECT_EQ(lock.release(), "");  // released once
}

TEST(InstallLock, FailureInsideTheLockedScopeStillReleasesIt) {
    ScratchFolder folder;
    // The lock is fully constructed before the throw, so unwinding the block runs its destructor,
    // which removes the file.
    EXPECT_THROW(
        {
            InstallLock lock(folder.path());
            throw SetupError("Something failed");
        },
        SetupError);
    EXPECT_FALSE(fs::exists(folder / ".tessavon-setup.lock"));
}
