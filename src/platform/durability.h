// Forcing written data out of the caches onto the storage device.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// Flushes a file's data and metadata; a failure fails with "Cannot flush " + path + ": " + system text.
void flush_file(const std::filesystem::path& path);

// Flushes a folder's entries (names created, renamed or removed in it), with the same failure message.
void flush_folder(const std::filesystem::path& path);

// Flushes everything written to the file system that holds `path`, with the same failure message.
void flush_file_system(const std::filesystem::path& path);

// The file system that holds a folder, opened before anything is written to it, so that one call makes everything
// written there since durable, names included, and reports a failure to write any of it back even when another
// program saw that failure first. Where a whole file system cannot be flushed by an ordinary user (Windows), it
// covers nothing and the callers flush file by file.
class FileSystemFlush {
public:
    explicit FileSystemFlush(const std::filesystem::path& folder);
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;

    // The existing `folder` lies on that file system (false when either cannot be examined).
    bool covers(const std::filesystem::path& folder) const;
    // Fails with "Cannot flush " + the folder + ": " + system text.
    void flush() const;

private:
    std::filesystem::path folder_;
    int handle_ = -1;
    unsigned long long device_ = 0;
};

}  // namespace tessavon::setup::platform
