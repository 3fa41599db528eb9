// A file the installation creates, whose identity is known before its first byte is written.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tessavon::setup::platform {

// Which file it is: the device (volume) and the file's number on it, the first two fields of `FileIdentity`.
struct FileNumber {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    auto operator<=>(const FileNumber&) const = default;
};

// Creates the file (or empties one that is there) for writing, with ordinary attributes. Failures: "Cannot write "
// + path when it cannot be created; "Could not finish writing " + path + ": " + system text for a failing write
// or close, as `write_file` says them.
class NewFile {
public:
    explicit NewFile(const std::filesystem::path& path);
    // Creates the file only where nothing of that name stands (here not even a link); nothing when it cannot be made
    // for any reason (the caller then examines the path as it would have without this try).
    static std::unique_ptr<NewFile> create_new(const std::filesystem::path& path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const FileNumber& number() const { return number_; }
    void write(const void* data, std::size_t size);
    // Asks the system to start writing the data to the device now, without waiting, so that a later flush finds
    // little left to write; nothing where the system has no such request. A failure shows in that flush.
    void start_writeback();
    void close();

private:
    NewFile() = default;
    [[noreturn]] void fail(int code) const;
    // The file number of the open handle.
    void identify();

    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
    FileNumber number_;
};

}  // namespace tessavon::setup::platform
