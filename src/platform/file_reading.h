// Reading a file from start to end in pieces: one open, plain reads, one close, with no stream state and none of
// the C library's locks that every stream takes, which many threads reading small files at once wait for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tessavon::setup::platform {

class FileReader {
public:
    // Opens the file for reading, sharing it with every other reader and writer, as a stream does; `opened` tells
    // whether that worked.
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool opened() const { return opened_; }
    // Up to `size` bytes into `buffer`: how many were read, 0 at the end, -1 on a failure.
    std::int64_t read(std::uint8_t* buffer, std::size_t size);

private:
    std::intptr_t handle_ = -1;
    bool opened_ = false;
};

}  // namespace tessavon::setup::platform
