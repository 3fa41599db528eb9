// The mount point of a folder, found by its device, against the system's own table of mounts.
#include "platform/mount_point.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"

namespace tessavon::setup::platform {
namespace {

namespace fs = std::filesystem;

bool listed_as_mount(const std::string& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mounted_at, rest;
    while (mounts >> device >> mounted_at && std::getline(mounts, rest)) {
        if (mounted_at == folder) return true;
    }
    return false;
}

dev_t device_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_dev;
}

TEST(MountPoint, TheRootIsItsOwnMountPoint) { EXPECT_EQ(mount_point("/"), fs::path("/")); }

TEST(MountPoint, AFolderDeepInsideASeparateFileSystemGivesThatFileSystemsMountPoint) {
    // /dev/shm is a memory file system of its own on Linux systems that have it.
    if (!listed_as_mount("/dev/shm") || device_of("/dev/shm") == device_of("/dev")) {
        GTEST_SKIP() << "no separately mounted /dev/shm here";
    }
    const fs::path folder = fs::path("/dev/shm") / ("tessavon-mount-test-" + std::to_string(::getpid())) / "a/b";
    fs::create_directories(folder);
    EXPECT_EQ(mount_point(folder), fs::path("/dev/shm"));
    EXPECT_EQ(mount_point(folder.string() + "/"), fs::path("/dev/shm"));
    fs::remove_all(folder.parent_path().parent_path());
}

TEST(MountPoint, AFolderOnTheRootFileSystemClimbsToTheHighestFolderOnItsDevice) {
    testing_support::ScratchFolder scratch;
    const fs::path folder = scratch / "x/y";
    fs::create_directories(folder);
    const fs::path found = mount_point(folder);
    // The answer holds the folder, lies on its device, and nothing above it does.
    EXPECT_EQ(folder.string().rfind(found.string(), 0), 0u) << found;
    EXPECT_EQ(device_of(found), device_of(folder));
    if (found != found.root_path()) {
        EXPECT_NE(device_of(found.parent_path()), device_of(folder));
        EXPECT_TRUE(listed_as_mount(found.string())) << found;
    }
}

TEST(MountPoint, AFolderThatCannotBeExaminedIsReturnedAsGiven) {
    EXPECT_EQ(mount_point("/nonexistent/tessavon/folder"), fs::path("/nonexistent/tessavon/folder"));
}

}  // namespace
}  // namespace tessavon::setup::platform
