// Game archives (".a" files): a header, 48-byte member entries and the members' data in 128-byte
// units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

inline constexpr std::uint32_t game_archive_alignment = 128;

struct GameArchiveMember {
    GameArchiveMember() = default;
    GameArchiveMember(std::string member_name, Bytes member_content)
        : name(std::move(member_name)), content(std::move(member_content)) {}

    std::string name;  // up to 16 bytes, NUL-padded
    Bytes content;
    // Faults: entry values that differ from the data written (the data is always `content`, padded
    // to 128).
    std::optional<std::uint32_t> stored_length;
    std::optional<std::uint32_t> member_length;
};

struct GameArchiveOptions {
    Bytes magic = {'a', 'r', 'c', 0};
    std::uint32_t version = 65536;
    std::optional<std::uint32_t> member_count;  // default the number of members
    std::optional<std::uint32_t> data_offset;   // default the entry table's end rounded up to 128
    std::uint32_t trailing_bytes = 0;           // zeros after the last member
    // The value of the bytes the reader skips (header byte 3 is not among them).
    std::uint8_t unread_fill = 0;
};

// Members are written in the given order (an archive may hold names in any order).
Bytes make_game_archive(const std::vector<GameArchiveMember>& members, const GameArchiveOptions& options = {});

}  // namespace tessavon::setup::forge
