// A small append-only file whose every record is on the storage device before the call returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tessavon::setup::platform {

// The file is created new (an existing one fails), starts with `header` and is durable, name included, before the
// constructor returns; when that fails, the file it created is removed again. Space is reserved ahead with zero
// bytes, so a record written into it changes no file size and its flush costs one data write; a reader takes the
// content up to the first zero byte. While it is open no other program can delete or rename it.
// Failures: "Cannot write " + path + ": " + system text.
class JournalFile {
public:
    JournalFile(const std::filesystem::path& path, std::string_view header);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Writes the record after the previous ones and, with `wait`, waits until the device holds it (and every record
    // written before it). A record written without waiting reaches the device with the next one that waits.
    void append(std::string_view record, bool wait = true);
    // After an append that failed, part of its record may have reached the device: this writes zero bytes over it
    // and waits for the device, so that no reader ever sees it. False when that fails too.
    bool erase_unsettled();

private:
    void reserve(std::uint64_t size);
    void flush();
    [[noreturn]] void fail(int code) const;
    // Closes the handle and removes the file: the constructor could not make it.
    void discard();

    std::filesystem::path path_;
    int handle_ = -1;
    std::uint64_t end_ = 0;        // where the next record goes
    std::uint64_t reserved_ = 0;   // bytes of the file, zeros after end_
    std::uint64_t unsettled_ = 0;  // end of what a failed append may have left after end_
};

// Removes a file and waits until its folder no longer names it; a missing file is no error.
// Failures: "Cannot remove " + path + ": " + system text.
void remove_durably(const std::filesystem::path& path);

}  // namespace tessavon::setup::platform
