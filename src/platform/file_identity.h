// What tells one version of a file from another without reading it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessavon::setup::platform {

// Which file it is (device and file number), its size, and when its content and its metadata last changed, in
// steps of the system's clock. Any write through the file system changes the change time, and no program
// can set it back.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path` (links followed); nothing for anything else or when it cannot be
// examined.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// What one look at the path itself tells, a link not followed: whether it is a link (as is_reparse_point tells),
// and otherwise the identity of the regular file there, if it is one.
struct PathLook {
    bool link = false;
    std::optional<FileIdentity> regular;
};
PathLook look_at(const std::filesystem::path& path);

// Now, on the clock of `FileIdentity`'s times, and how many of its steps make a second.
std::int64_t file_clock_now();
std::int64_t file_clock_steps_per_second();

}  // namespace tessavon::setup::platform
