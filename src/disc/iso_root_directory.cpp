// Indexing the directory records of an ISO 9660 root directory.
#include "disc/iso_root_directory.h"

#include "core/error.h"

namespace tessavon::setup {
namespace {

// A directory record: length, extent location at 2, data length at 10, identifier length at 32,
// identifier at 33.
constexpr std::uint64_t minimum_record_length = 34;
constexpr std::uint64_t identifier_offset = 33;

}  // namespace

std::map<std::string, Extent> index_root_directory(ByteView directory) {
    std::map<std::string, Extent> files;
    std::uint64_t pos = 0;
    while (pos < directory.size()) {
        std::uint64_t length = read_u8(directory, pos);
        // Records never cross a sector boundary; a zero length means the rest of the sector is
        // padding.
        if (length == 0) {
            pos = (pos / iso_sector_size + 1) * iso_sector_size;
            continue;
        }
        ByteView record = subview(directory, pos, length);
        require(length >= minimum_record_length, "Invalid ISO directory record");
        std::uint64_t identifier_length = read_u8(record, 32);
        require(length >= identifier_offset + identifier_length, "Invalid ISO directory record");
        pos += length;

        // The identifiers 0x00 and 0x01 are the directory itself and its parent.
        std::uint8_t first = read_u8(record, identifier_offset);
        if (first == 0x00 || first == 0x01) continue;

        std::string name(as_text(subview(record, identifier_offset, identifier_length)));
        if (std::size_t semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
        Extent extent{static_cast<std::uint64_t>(read_u32le(record, 2)) * iso_sector_size, read_u32le(record, 10)};
        require(files.emplace(std::move(name), extent).second, "Duplicate ISO filename");
    }
    return files;
}

}  // namespace tessavon::setup
