// Writing game archives member by member.
#include "forge/game_archive_writer.h"

#include <algorithm>

namespace tessavon::setup::forge {
namespace {

// Builds a game archive in memory: a header, an entry table, then the members' contents in the
// same order as their entries, zero-padded to multiples of 128. The entries get no offset field,
// so a member's place follows from the data offset and the padded lengths before it. Option and
// member overrides replace the recorded numbers, while the contents are written the same way
// regardless.
constexpr std::uint64_t header_bytes = 16;
constexpr std::uint64_t entry_bytes = 48;

std::uint64_t round_up(std::uint64_t value) {
    return (value + game_archive_alignment - 1) / game_archive_alignment * game_archive_alignment;
}

void put_u32(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Bytes make_game_archive(const std::vector<GameArchiveMember>& members, const GameArchiveOptions& options) {
    std::uint64_t table_end = header_bytes + entry_bytes * members.size();
    std::uint64_t data_offset = options.data_offset.value_or(static_cast<std::uint32_t>(round_up(table_end)));
    // Three members end the table at 16 + 3 * 48 = 160, so data starts at 256 by default. An
    // override below the table's end is still recorded, but the buffer keeps room for the whole
    // table.
    Bytes archive(std::max(table_end, data_offset), 0);
    std::copy_n(options.magic.begin(), std::min<std::size_t>(4, options.magic.size()), archive.begin());
    put_u32(archive, 4, options.version);
    put_u32(archive, 8, options.member_count.value_or(static_cast<std::uint32_t>(members.size())));
    put_u32(archive, 12, static_cast<std::uint32_t>(data_offset));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const GameArchiveMember& member = members[i];
        std::uint64_t entry = header_bytes + entry_bytes * i;
        // The fill has to come first: the name field is then cleared for its NUL padding and the
        // two lengths overwrite their own bytes.
        std::fill_n(archive.begin() + entry, entry_bytes, options.unread_fill);
        std::fill_n(archive.begin() + entry, 16, 0);
        // A name of 16 bytes fills the field and leaves no NUL; a longer one is cut.
        std::copy_n(member.name.begin(), std::min<std::size_t>(16, member.name.size()), archive.begin() + entry);
        put_u32(archive, entry + 16,
                member.stored_length.value_or(static_cast<std::uint32_t>(round_up(member.content.size()))));
        put_u32(archive, entry + 36, member.member_length.value_or(static_cast<std::uint32_t>(member.content.size())));
    }
    for (const GameArchiveMember& member : members) {
        std::uint64_t start = archive.size();
        archive.insert(archive.end(), member.content.begin(), member.content.end());
        // Padding counts from the member's own start, so it also holds when the data offset is no
        // multiple of 128.
        archive.resize(start + round_up(member.content.size()), 0);
    }
    archive.resize(archive.size() + options.trailing_bytes, 0);
    return archive;
}

}  // namespace tessavon::setup::forge
