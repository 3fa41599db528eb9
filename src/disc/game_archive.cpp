// Splitting a game archive (".a" file) into its members.
#include "disc/game_archive.h"

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Splits an archive held in memory into separately owned copies of its members, and refuses the
// whole archive at the first inconsistency. The header gives the member count and the start of the
// data. Payloads are then found by a running position that advances in entry order.
constexpr std::uint64_t header_bytes = 16;
constexpr std::uint64_t entry_bytes = 48;
constexpr std::uint64_t data_alignment = 128;
constexpr std::uint32_t archive_version = 65536;

bool is_valid_member_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

ArchiveMembers parse_archive(ByteView archive) {
    require(archive.size() >= header_bytes && fixed_string(archive, 0, 3) == "arc" &&
                read_u32le(archive, 4) == archive_version,
            "Unsupported game archive");
    std::uint64_t count = read_u32le(archive, 8);
    std::uint64_t data_offset = read_u32le(archive, 12);
    // The count is a 32-bit value, so the product cannot overflow 64 bits. Two members end the
    // table at 16 + 48 * 2 = 112, so the data can start at 128 at the earliest.
    require(data_offset <= archive.size() && data_offset % data_alignment == 0 &&
                data_offset >= header_bytes + entry_bytes * count,
            "Invalid archive header");

    ArchiveMembers members;
    std::uint64_t position = data_offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        ByteView entry = subview(archive, header_bytes + entry_bytes * i, entry_bytes);
        std::string name = fixed_string(entry, 0, 16);
        std::uint64_t stored = read_u32le(entry, 16);
        std::uint64_t length = read_u32le(entry, 36);
        // The stored size includes padding: a 130-byte member occupies at least 256 bytes, and
        // only the first 130 are kept.
        require(is_valid_member_name(name) && length <= stored && stored % data_alignment == 0,
                "Invalid archive member");
        ByteView data = subview(archive, position, stored);
        require(members.emplace(std::move(name), to_bytes(subview(data, 0, length))).second,
                "Duplicate archive member");
        position += stored;
    }
    // Trailing bytes are refused too; with no members, the data offset must equal the archive
    // size.
    require(position == archive.size(), "Invalid archive payload length");
    return members;
}

}  // namespace tessavon::setup
