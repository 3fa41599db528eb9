// The archive store's layout: a depth-first record table with first-child and next links, files in sector order.
#include "forge/archive_store_writer.h"

#include <gtest/gtest.h>

namespace tessavon::setup::forge {
namespace {

// These tests check the layout as a structure first and then as encoded bytes.
// lay_out_archive_store turns a list of paths and contents into linked records plus the joined
// file data, and make_archive_store also yields the encoded directory. Links are byte offsets into
// the record table, 48 bytes per record, so record n is linked as n * 48.
TEST(ArchiveStoreWriter, LinksFoldersAndFilesDepthFirstInNameOrder) {
    // The paths are given out of order and the folder /a is only implied, so both the sorting and
    // the creation of folders are exercised.
    ArchiveStoreLayout layout =
        lay_out_archive_store({{"/b.bin", Bytes(10, 2)}, {"/a/y.bin", Bytes(3000, 1)}, {"/a/x.bin", {}}});
    ASSERT_EQ(layout.records.size(), 5u);
    const std::vector<std::string> names = {"ROOT", "a", "x.bin", "y.bin", "b.bin"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(layout.records[i].name, names[i]);

    EXPECT_EQ(layout.records[0].kind, archive_folder_kind);
    EXPECT_EQ(layout.records[0].first_child_link, 1 * 48u);
    EXPECT_EQ(layout.records[1].first_child_link, 2 * 48u);
    EXPECT_EQ(layout.records[1].next_link, 4 * 48u);
    EXPECT_EQ(layout.records[2].next_link, 3 * 48u);
    // Zero means no further sibling. It can't be mistaken for a real link, since offset 0 is the
    // root record.
    EXPECT_EQ(layout.records[3].next_link, 0u);
    EXPECT_EQ(layout.records[4].next_link, 0u);

    // x.bin is empty and takes no sector; y.bin takes two; b.bin follows.
    EXPECT_EQ(layout.records[2].reserved_sectors, 0u);
    EXPECT_EQ(layout.records[3].first_sector, 0u);
    EXPECT_EQ(layout.records[3].reserved_sectors, 2u);
    EXPECT_EQ(layout.records[3].file_size, 3000u);
    EXPECT_EQ(layout.records[4].first_sector, 2u);
    EXPECT_EQ(layout.records[4].kind, archive_file_kind);
    EXPECT_EQ(layout.snp.size(), 3u * 2048u);
    // Sector 2 starts with the fill byte of b.bin, which shows that the data lies where its record
    // says.
    EXPECT_EQ(layout.snp[2 * 2048], 2);
}

TEST(ArchiveStoreWriter, EncodesTheDirectoryHeaderAndRecords) {
    ArchiveStore store = make_archive_store({{"/f/file.bin", Bytes(5, 9)}});
    ASSERT_EQ(store.fat.size(), 128u + 3 * 48u);
    EXPECT_EQ(fixed_string(store.fat, 0, 4), " fat");
    EXPECT_EQ(read_u32le(store.fat, 4), 65536u);
    EXPECT_EQ(read_u32le(store.fat, 8), 3u);
    // The header takes 128 bytes, and the root and f records come first, so the file's record
    // starts at 224.
    std::uint64_t file = 128 + 2 * 48;
    EXPECT_EQ(fixed_string(store.fat, file, 16), "file.bin");
    EXPECT_EQ(read_u32le(store.fat, file + 16), 5u);
    EXPECT_EQ(read_u32le(store.fat, file + 28), 1u);
    EXPECT_EQ(read_u32le(store.fat, file + 32), archive_file_kind);
}

TEST(ArchiveStoreWriter, RefusesPathsItCannotStore) {
    EXPECT_THROW(lay_out_archive_store({{"relative/x", {}}}), std::invalid_argument);
    // Here /a/x would have to be both a file and a folder.
    EXPECT_THROW(lay_out_archive_store({{"/a/x", {}}, {"/a/x/y", {}}}), std::invalid_argument);
    // The name is 17 bytes long, one more than the 16-byte name field.
    EXPECT_THROW(lay_out_archive_store({{"/seventeen_bytes.x", {}}}), std::invalid_argument);
}

}  // namespace
}  // namespace tessavon::setup::forge
