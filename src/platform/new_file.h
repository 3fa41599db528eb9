// A file the installation creates, whose identity is known before its first byte is written.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>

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
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const FileNumber& number() const { return number_; }
    void write(const void* data, std::size_t size);
    void close();

private:
    [[noreturn]] void fail(int code) const;

    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
    FileNumber number_;
};

}  // namespace tessavon::setup::platform
