// Opening the disc image: the volume descriptor, the root directory, identification and the archive
// directory.
#include "disc/disc.h"

#include "core/error.h"
#include "core/sha256.h"
#include "disc/archive_directory.h"
#include "disc/iso_root_directory.h"
#include "platform/build_inputs.h"

namespace tessavon::setup {
namespace {

// The descriptor is read from sector 16, byte 32768 of the image.
constexpr std::uint64_t volume_descriptor_offset = 16 * iso_sector_size;
// These limits are tested before the matching read, so a size field in the image cannot cause a
// larger buffer to be allocated.
constexpr std::uint64_t max_root_directory_bytes = 1048576;
constexpr std::uint64_t max_executable_bytes = 33554432;

// Type 1 (primary), the standard identifier "CD001", version 1.
constexpr std::uint8_t primary_descriptor_signature[7] = {0x01, 'C', 'D', '0', '0', '1', 0x01};

bool has_primary_signature(ByteView descriptor) {
    for (std::uint64_t i = 0; i < sizeof primary_descriptor_signature; ++i) {
        if (read_u8(descriptor, i) != primary_descriptor_signature[i]) return false;
    }
    return true;
}

}  // namespace

Disc::Disc(const std::filesystem::path& path) : Disc(path, platform::supported_elf_sha256()) {}

Disc::Disc(const std::filesystem::path& path, const std::string& expected_elf_sha256)
    : expected_elf_sha256_(expected_elf_sha256) {
    // A folder has no size to read, and opening a FIFO or a device could wait for ever.
    std::error_code error;
    // With the error code overload a missing or unreadable path yields a status that is not a
    // regular file instead of an exception, so it ends in this same message.
    require(std::filesystem::is_regular_file(std::filesystem::status(path, error)), "Cannot open the Tessavon ISO");
    stream_.open(path, std::ios::binary);
    require(stream_.is_open(), "Cannot open the Tessavon ISO");
    // The size must be known before the first step below, because every read is checked against
    // it. The steps depend on each other in turn: the root index feeds identification, which
    // proves the archive entries exist. A failure in any of them leaves no Disc object.
    iso_size_ = std::filesystem::file_size(path);
    read_root_directory();
    identify();
    read_archive_directory();
}

void Disc::read_root_directory() {
    Bytes descriptor = read_extent(volume_descriptor_offset, iso_sector_size);
    require(has_primary_signature(descriptor), "Expected an ISO 9660 disc image");
    // The root directory's own record starts at byte 156 of the descriptor, so its data length is
    // at 156 + 10 and its location at 156 + 2.
    std::uint64_t length = read_u32le(descriptor, 166);
    require(length <= max_root_directory_bytes, "ISO directory is too large");
    std::uint64_t location = read_u32le(descriptor, 158);
    // The location is widened to 64 bits before the multiplication, so even the largest 32-bit
    // sector number cannot wrap; read_extent then refuses a range outside the image.
    root_files_ = index_root_directory(read_extent(location * iso_sector_size, length));
}

void Disc::identify() {
    const auto executable = root_files_.find(game_identifier);
    // Requiring both archive files here is what lets read_archive_directory look them up with
    // at().
    require(executable != root_files_.end() && root_files_.contains("OS.FAT") && root_files_.contains("OS.SNP"),
            "Use the supported North American Tessavon disc (SLUS_990.77)");
    require(executable->second.size <= max_executable_bytes, "Unsupported executable extent");
    executable_ = read_extent(executable->second.offset, executable->second.size);
    // The comparison is of exact text, so the expected digest must be in lowercase hexadecimal, as
    // sha256_hex writes it.
    require(sha256_hex(executable_) == expected_elf_sha256_, "Unsupported Tessavon disc revision");
}

void Disc::read_archive_directory() {
    Extent fat = root_files_.at("OS.FAT");
    require(fat.size <= max_archive_directory_bytes, "Game directory is too large");
    // The directory's bytes live only for this call; the path map replaces them.
    Bytes directory = read_extent(fat.offset, fat.size);
    snp_extent_ = root_files_.at("OS.SNP");
    archive_files_ = index_archive_directory(directory, snp_extent_, iso_size_);
}

Bytes Disc::read_extent(std::uint64_t offset, std::uint64_t size) {
    // This runs before the buffer is allocated. Comparing the size with what remains after the
    // offset avoids a sum that could wrap: in a 4096-byte image, offset 2048 allows 2048 bytes but
    // not 2049.
    require(offset <= iso_size_ && size <= iso_size_ - offset && size <= max_disc_read_bytes,
            "ISO file extent is invalid");
    Bytes bytes(static_cast<std::size_t>(size));
    read_extent_into(offset, bytes);
    return bytes;
}

// The seek and the read share one stream position, so calls from several threads must take turns.
void Disc::read_extent_into(std::uint64_t offset, Bytes& bytes) {
    const std::uint64_t size = bytes.size();
    require(offset <= iso_size_ && size <= iso_size_ - offset && size <= max_disc_read_bytes,
            "ISO file extent is invalid");
    // An empty extent succeeds without touching the stream, even at the very end of the image.
    if (size == 0) return;
    // An earlier short read leaves the stream in a failed state, in which the seek and every later
    // read would fail too.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // The range was checked against the size taken at opening, so this catches a file that has
    // shrunk since or a failing read.
    require(stream_.gcount() == static_cast<std::streamsize>(size), "The source ISO is incomplete");
}

Json Disc::identity() const {
    Json identity = Json::object();
    identity["iso_bytes"] = iso_size_;
    // Construction succeeds only when the executable's digest equals the expected one, so this is
    // also the digest of the disc itself.
    identity["elf_sha256"] = expected_elf_sha256_;
    return identity;
}

Bytes Disc::read_archive_file(const std::string& path) {
    const Extent extent = archive_file_extent(path);
    return read_extent(extent.offset, extent.size);
}

Extent Disc::archive_file_extent(const std::string& path) const {
    const auto file = archive_files_.find(path);
    // Paths must match the index exactly, including case and the leading slash.
    require(file != archive_files_.end(), "Missing disc resource: " + path);
    return file->second;
}

}  // namespace tessavon::setup
