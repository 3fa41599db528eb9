// The user's disc image: checked, identified and indexed at construction, then read by byte range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/bytes.h"
#include "core/json.h"

namespace tessavon::setup {

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

inline constexpr const char* game_identifier = "SLUS_990.77";
// The most one read of the image may take.
inline constexpr std::uint64_t max_disc_read_bytes = 1073741824;

class Disc {
public:
    // Opens, checks and identifies the image as the disc this executable supports.
    explicit Disc(const std::filesystem::path& path);
    // The same against a given boot executable digest (tools and tests).
    Disc(const std::filesystem::path& path, const std::string& expected_elf_sha256);
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;

    Bytes read_extent(std::uint64_t offset, std::uint64_t size);
    // The same into `bytes`, which already has the extent's size: a caller that shares the disc between threads
    // makes the buffer before it takes its turn.
    void read_extent_into(std::uint64_t offset, Bytes& bytes);
    std::uint64_t iso_size() const { return iso_size_; }
    const Bytes& executable() const { return executable_; }
    Json identity() const;

    const std::map<std::string, Extent>& root_files() const { return root_files_; }
    const std::map<std::string, Extent>& archive_files() const { return archive_files_; }
    Extent snp_extent() const { return snp_extent_; }

    // The whole content of a game file by archive path ("Missing disc resource: " + path otherwise).
    Bytes read_archive_file(const std::string& path);
    // Where that content is (the same failure for a missing path).
    Extent archive_file_extent(const std::string& path) const;

private:
    // The construction steps, in the order they run.
    void read_root_directory();
    void identify();
    void read_archive_directory();

    std::ifstream stream_;
    std::map<std::string, Extent> root_files_;
    std::map<std::string, Extent> archive_files_;
    Extent snp_extent_;
    Bytes executable_;
    std::uint64_t iso_size_ = 0;
    std::string expected_elf_sha256_;
};

}  // namespace tessavon::setup
