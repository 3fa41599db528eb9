// Splitting game archives (".a" files) into their members.
#include "disc/game_archive.h"

#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "forge/game_archive_writer.h"

namespace tessavon::setup {
namespace {

using forge::GameArchiveMember;
using forge::GameArchiveOptions;
using forge::make_game_archive;
using testing::pattern_bytes;
using testing::setup_error_message;

// The sizes cover both kinds of padding: 100 and 300 bytes are stored as 128 and 384, while 128
// bytes fill their block exactly. The fault table relies on these numbers, for example when it
// claims 129 bytes in a block of 128.
std::vector<GameArchiveMember> sample_members() {
    return {{"one.hd", pattern_bytes(100, 1)}, {"one.bd", pattern_bytes(300, 2)}, {"two.sq", pattern_bytes(128, 3)}};
}

// The change may touch the members, the options or both before the archive is written; the name
// shows which case failed.
struct ArchiveFault {
    std::string name;
    std::function<void(std::vector<GameArchiveMember>&, GameArchiveOptions&)> change;
    std::string message;
};

TEST(GameArchive, RefusesEveryFaultyArchiveWithItsMessage) {
    using Members = std::vector<GameArchiveMember>;
    // Most cases break one rule and keep the others. Three entries of 48 bytes after a 16-byte
    // header end at 160, so a data offset of 192 clears the table and fails only as a multiple of
    // 128. A count of 1000 would need 16 + 48 * 1000 = 48016 bytes of table.
    const std::vector<ArchiveFault> faults = {
        {"wrong magic",
         [](Members&, GameArchiveOptions& o) {
             o.magic = {'a', 'r', 'k', 0};
         },
         "Unsupported game archive"},
        {"magic with a NUL",
         [](Members&, GameArchiveOptions& o) {
             o.magic = {'a', 'r', 0, 0};
         },
         "Unsupported game archive"},
        {"wrong version", [](Members&, GameArchiveOptions& o) { o.version = 0x00020000; }, "Unsupported game archive"},
        {"data offset not a multiple of 128", [](Members&, GameArchiveOptions& o) { o.data_offset = 192; },
         "Invalid archive header"},
        {"member count larger than the table", [](Members&, GameArchiveOptions& o) { o.member_count = 1000; },
         "Invalid archive header"},
        {"empty member name", [](Members& m, GameArchiveOptions&) { m[1].name = ""; }, "Invalid archive member"},
        {"dot member name", [](Members& m, GameArchiveOptions&) { m[1].name = "."; }, "Invalid archive member"},
        {"dot-dot member name", [](Members& m, GameArchiveOptions&) { m[1].name = ".."; }, "Invalid archive member"},
        {"member name with a slash", [](Members& m, GameArchiveOptions&) { m[1].name = "a/b"; },
         "Invalid archive member"},
        {"member name with a backslash", [](Members& m, GameArchiveOptions&) { m[1].name = "a\\b"; },
         "Invalid archive member"},
        {"length over the stored length", [](Members& m, GameArchiveOptions&) { m[0].member_length = 129; },
         "Invalid archive member"},
        {"stored length not a multiple of 128", [](Members& m, GameArchiveOptions&) { m[2].stored_length = 127; },
         "Invalid archive member"},
        {"two members with one name", [](Members& m, GameArchiveOptions&) { m[2].name = "one.hd"; },
         "Duplicate archive member"},
        {"member data running past the end", [](Members& m, GameArchiveOptions&) { m[2].stored_length = 256; },
         "Source data extent is out of bounds"},
        {"bytes after the last member", [](Members&, GameArchiveOptions& o) { o.trailing_bytes = 128; },
         "Invalid archive payload length"},
        {"members shorter than the data",
         [](Members& m, GameArchiveOptions&) {
             // Both lengths go to 0 together, because a member length above the stored length
             // would be refused earlier as an invalid member. The data of the last member is then
             // claimed by no entry.
             m[2].stored_length = 0;
             m[2].member_length = 0;
         },
         "Invalid archive payload length"},
    };
    for (const ArchiveFault& fault : faults) {
        // Members and options are made anew for each fault, so that no change carries over into
        // the next case.
        std::vector<GameArchiveMember> members = sample_members();
        GameArchiveOptions options;
        fault.change(members, options);
        Bytes archive = make_game_archive(members, options);
        EXPECT_EQ(setup_error_message([&] { parse_archive(archive); }), fault.message) << fault.name;
    }
}

TEST(GameArchive, RefusesArchivesShorterThanTheHeader) {
    Bytes archive = make_game_archive({});
    // The header takes 16 bytes. The sizes stand for no data at all, an end inside the magic and
    // an end one byte short of the full header.
    for (std::size_t size : {0, 3, 15}) {
        EXPECT_EQ(setup_error_message([&] { parse_archive(ByteView(archive.data(), size)); }),
                  "Unsupported game archive")
            << size;
    }
}

TEST(GameArchive, RefusesDataOffsetsInsideTheEntryTableOrPastTheEnd) {
    // Two entries end at byte 112; a data offset of 0 lies inside them.
    std::vector<GameArchiveMember> members = {{"a", Bytes{1}}, {"b", Bytes{2}}};
    GameArchiveOptions options;
    // 0 is a multiple of 128 and so passes that rule, which leaves the overlap with the entry
    // table as the reason to refuse.
    options.data_offset = 0;
    EXPECT_EQ(setup_error_message([&] { parse_archive(make_game_archive(members, options)); }),
              "Invalid archive header");

    Bytes archive = make_game_archive(members);
    // The data starts at 128, the first multiple of 128 after the table's end at 112, and each
    // one-byte member takes 128 bytes: 128 + 2 * 128 = 384.
    ASSERT_EQ(archive.size(), 384u);
    // The data offset is stored from byte 12 with its low byte first, so 0x00 and 0x02 read as
    // 0x0200.
    archive[12] = 0x00;
    archive[13] = 0x02;  // 512, a multiple of 128 beyond the archive's end
    EXPECT_EQ(setup_error_message([&] { parse_archive(archive); }), "Invalid archive header");
}

TEST(GameArchive, SplitsMembersInNameOrderDroppingThePadding) {
    std::vector<GameArchiveMember> members = sample_members();
    // This name is exactly 16 bytes long and has to come back whole.
    members.push_back({"SIXTEEN_BYTES.XY", Bytes{9, 9}});
    // A member without content must still appear in the result, with no bytes.
    members.push_back({"empty", {}});
    // Unread entry bytes and header byte 3 carry values the reader must ignore.
    GameArchiveOptions options;
    options.magic = {'a', 'r', 'c', 'X'};
    options.unread_fill = 0xA5;
    Bytes archive = make_game_archive(members, options);
    ArchiveMembers parsed = parse_archive(archive);

    std::vector<std::string> names;
    for (const auto& [name, bytes] : parsed) names.push_back(name);
    // The order is by byte value, not the order of writing: upper case sorts before lower case,
    // and "one.bd" comes before "one.hd" although it was written after it.
    EXPECT_EQ(names, (std::vector<std::string>{"SIXTEEN_BYTES.XY", "empty", "one.bd", "one.hd", "two.sq"}));
    // Equal content also shows that the padding is gone: "one.hd" has 100 bytes, not the 128 that
    // are stored for it.
    for (const GameArchiveMember& member : members) EXPECT_EQ(parsed.at(member.name), member.content) << member.name;
}

TEST(GameArchive, KeepsOnlyTheMemberLengthOfItsStoredBytes) {
    // 200 bytes written, 256 stored, 150 of them the member.
    std::vector<GameArchiveMember> members = {{"short", pattern_bytes(200, 4)}};
    // Bytes 150 to 199 are real pattern data and not padding, so a reader that merely trimmed the
    // filler at the end would return too much. Only the recorded length gives the right cut.
    members[0].member_length = 150;
    ArchiveMembers parsed = parse_archive(make_game_archive(members));
    EXPECT_EQ(parsed.at("short"), Bytes(members[0].content.begin(), members[0].content.begin() + 150));
}

TEST(GameArchive, AcceptsAnArchiveWithoutMembers) {
    Bytes archive = make_game_archive({});
    // With no entries the table ends at 16, and the data offset rounds up to 128, where the
    // archive also ends.
    ASSERT_EQ(archive.size(), 128u);
    EXPECT_TRUE(parse_archive(archive).empty());
    // 16 would end an empty entry table, but data offsets are multiples of 128.
    GameArchiveOptions options;
    options.data_offset = 16;
    Bytes header_only = make_game_archive({}, options);
    // Cut to 16 bytes, the archive ends exactly where the empty table and the data offset do. Both
    // bounds hold, so the offset can be refused only for not being a multiple of 128.
    header_only.resize(16);
    EXPECT_EQ(setup_error_message([&] { parse_archive(header_only); }), "Invalid archive header");
}

}  // namespace
}  // namespace tessavon::setup
