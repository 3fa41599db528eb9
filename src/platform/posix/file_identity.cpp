// File identities through stat(2) and the real-time clock.
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <time.h>

namespace tessavon::setup::platform {
namespace {

// 2 s and 5 ns become 2000000005. The cast comes before the multiplication so that it is done in
// 64 bits.
std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identity_of(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                        nanoseconds(status.st_ctim)};
}

}  // namespace

// stat follows links, so a link to a regular file gives the identity of its target; a folder, a
// device or a failed stat gives nullopt.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return identity_of(status);
}

PathLook look_at(const std::filesystem::path& path) {
    struct stat status {};
    PathLook look;
    // lstat examines a link itself, so `regular` stays unset for a link even when its target is a
    // regular file.
    if (::lstat(path.c_str(), &status) != 0) return look;
    look.link = S_ISLNK(status.st_mode);
    if (S_ISREG(status.st_mode)) look.regular = identity_of(status);
    return look;
}

// Same clock epoch and unit as the times in identity_of(), so the two can be compared.
std::int64_t file_clock_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

std::int64_t file_clock_steps_per_second() {
    return 1000000000;
}

}  // namespace tessavon::setup::platform
