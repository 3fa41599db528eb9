// The game's archive directory read while a Disc is constructed, and game files read by archive path.
#include <gtest/gtest.h>

#include "disc/disc.h"
#include "disc_fixture.h"

namespace tessavon::setup {
namespace {

using forge::ArchiveDirectoryHeader;
using forge::ArchiveDirectoryRecord;
using forge::ArchiveStoreLayout;
using testing::DiscParts;
using testing::setup_error_message;
using testing::TemporaryFolder;

// A disc whose archive store the test can change record by record.
struct StoreDisc {
    // The records and the archive data. Tests edit them here, and write() encodes whatever they
    // hold at that moment.
    ArchiveStoreLayout layout;
    // Kept apart from the records so that a test can make the two disagree, for example with a
    // record count of 0.
    ArchiveDirectoryHeader header;
    std::optional<Bytes> fat;  // bytes to use instead of the encoded records
    // The rest of the disc. write() overwrites its fat and snp members, so a test that wants other
    // directory bytes must set the fat member above instead.
    DiscParts parts;

    explicit StoreDisc(const std::map<std::string, Bytes>& files = testing::sample_game_files(),
                       const forge::ArchiveStoreOptions& options = {})
        : layout(forge::lay_out_archive_store(files, options)), parts(testing::disc_parts({})) {}

    // Searches by bare name, not by path, and returns the first match. The reference points into
    // layout.records, so it must not be used after a record is added or the layout is replaced. A
    // misspelt name throws, so a test cannot go on without the change it meant to make.
    ArchiveDirectoryRecord& record(const std::string& name) {
        for (ArchiveDirectoryRecord& record : layout.records) {
            if (record.name == name) return record;
        }
        throw std::out_of_range("no record " + name);
    }
    // A link is the record's byte offset from the first record, not its index: the third record is
    // at 2 * archive_record_bytes.
    std::uint32_t link_to(const std::string& name) {
        return static_cast<std::uint32_t>(&record(name) - layout.records.data()) * forge::archive_record_bytes;
    }

    std::filesystem::path write(const TemporaryFolder& folder) {
        // An optional and not an empty buffer, because a directory of zero bytes is itself a case
        // to test.
        parts.fat = fat ? *fat : forge::encode_archive_directory(layout.records, header);
        parts.snp = layout.snp;
        return parts.write(folder);
    }
};

// nested_path(2) gives "/f0/f1/deep.bin". The file counts as a level too, so 31 folders reach
// level 32 and 32 folders reach level 33.
std::string nested_path(int folders) {
    std::string path;
    for (int i = 0; i < folders; ++i) path += "/f" + std::to_string(i);
    return path + "/deep.bin";
}

struct DirectoryFault {
    std::string name;
    // Runs on a new StoreDisc before it is written, so it may change records, header fields, raw
    // directory bytes or the entries of the disc.
    std::function<void(StoreDisc&)> change;
    std::string message;
};

TEST(ArchiveDirectory, RefusesEveryFaultyDirectoryWithItsMessage) {
    // Each row starts from the sample files and brings in one fault. Several faults share a
    // message, so the name tells them apart in the output.
    const std::vector<DirectoryFault> faults = {
        {"directory over 16 MiB",
         [](StoreDisc& s) {
             // The usual entry is left out and replaced by one that holds 200 bytes but records
             // 16777217, one more than 16 * 1024 * 1024. The recorded length alone must cause the
             // refusal, so no large image is needed.
             s.parts.with_fat = false;
             s.parts.extra_entries.emplace_back("OS.FAT", Bytes(200)).recorded_length = 16777217;
         },
         "Game directory is too large"},
        {"wrong magic", [](StoreDisc& s) { s.header.magic = "xfat"; }, "Invalid game archive directory"},
        {"magic in another case", [](StoreDisc& s) { s.header.magic = " FAT"; }, "Invalid game archive directory"},
        {"wrong version", [](StoreDisc& s) { s.header.version = 65537; }, "Invalid game archive directory"},
        {"directory too short for its version", [](StoreDisc& s) { s.fat = Bytes{' ', 'f', 'a', 't', 0, 0}; },
         "Source data extent is out of bounds"},
        {"empty directory", [](StoreDisc& s) { s.fat = Bytes(); }, "Source data extent is out of bounds"},
        {"archive data longer than the image",
         [](StoreDisc& s) {
             // The data is unchanged; just its recorded length, close to 2 GiB, runs past the end
             // of the image.
             s.parts.with_snp = false;
             s.parts.extra_entries.emplace_back("OS.SNP", s.layout.snp).recorded_length = 0x7FFFFFFF;
         },
         "Game data is truncated"},
        {"archive data beyond the image",
         [](StoreDisc& s) {
             // Here the length is right and the starting sector, 16777215, is far outside the
             // image.
             s.parts.with_snp = false;
             s.parts.extra_entries.emplace_back("OS.SNP", s.layout.snp).recorded_sector = 0x00FFFFFF;
         },
         "Game data is truncated"},
        {"record count 0", [](StoreDisc& s) { s.header.record_count = 0; }, "Invalid archive directory length"},
        {"one byte after the records", [](StoreDisc& s) { s.header.trailing_bytes = 1; },
         "Invalid archive directory length"},
        {"count one more than the records",
         [](StoreDisc& s) { s.header.record_count = static_cast<std::uint32_t>(s.layout.records.size() + 1); },
         "Invalid archive directory length"},
        {"link past the last record",
         [](StoreDisc& s) {
             // The number of records times the record size is the first offset past the table. It
             // is a proper multiple, so the alignment rule does not catch it and the range rule
             // has to.
             s.record("data").first_child_link =
                 static_cast<std::uint32_t>(s.layout.records.size()) * forge::archive_record_bytes;
         },
         "Invalid archive directory links"},
        {"next link back to an earlier sibling",
         [](StoreDisc& s) { s.record("top.txt").next_link = s.link_to("data"); }, "Invalid archive directory links"},
        {"record shared by two folders", [](StoreDisc& s) { s.record("sound").first_child_link = s.link_to("a.bin"); },
         "Invalid archive directory links"},
        {"folder containing itself", [](StoreDisc& s) { s.record("sound").first_child_link = s.link_to("sound"); },
         "Invalid archive directory links"},
        {"nesting 33 levels deep",
         [](StoreDisc& s) {
             // 32 folders and the file make 33 levels, one more than the deepest tree accepted
             // further down.
             s.layout = forge::lay_out_archive_store({{nested_path(32), Bytes{1}}});
         },
         "Invalid archive directory links"},
        {"empty file name", [](StoreDisc& s) { s.record("a.bin").name = ""; }, "Invalid archive filename"},
        {"empty root name", [](StoreDisc& s) { s.layout.records[0].name = ""; }, "Invalid archive filename"},
        {"dot name", [](StoreDisc& s) { s.record("a.bin").name = "."; }, "Invalid archive filename"},
        {"dot-dot folder name", [](StoreDisc& s) { s.record("sound").name = ".."; }, "Invalid archive filename"},
        {"name with a slash", [](StoreDisc& s) { s.record("a.bin").name = "x/a.bin"; }, "Invalid archive filename"},
        {"name with a backslash", [](StoreDisc& s) { s.record("a.bin").name = "x\\a.bin"; },
         "Invalid archive filename"},
        {"misaligned first-child link", [](StoreDisc& s) { s.record("archive").first_child_link = 50; },
         "Misaligned archive link"},
        {"misaligned next link", [](StoreDisc& s) { s.record("a.bin").next_link = s.link_to("empty.bin") + 1; },
         "Misaligned archive link"},
        {"file larger than its reserved sectors",
         [](StoreDisc& s) {
             ArchiveDirectoryRecord& file = s.record("a.bin");
             // One byte more than the reserved sectors hold: with 1 sector reserved the size
             // becomes 2049.
             file.file_size = file.reserved_sectors * 2048 + 1;
         },
         "Invalid game file extent"},
        {"file reaching past the archive data",
         [](StoreDisc& s) {
             ArchiveDirectoryRecord& file = s.record("top.txt");
             // Sectors count from 0, so with 10 sectors of data the last is 9, and sector 10
             // begins where the data ends.
             file.first_sector = static_cast<std::uint32_t>(s.layout.snp.size() / 2048);
         },
         "Invalid game file extent"},
        {"file whose sector arithmetic would wrap in 32 bits",
         [](StoreDisc& s) {
             ArchiveDirectoryRecord& file = s.record("top.txt");
             // 0x00200000 * 2048 is exactly 2 to the power 32, which wraps to 0 in 32 bits and
             // would look like the start of the archive. The extent has to be worked out in a
             // wider type for the refusal to happen.
             file.first_sector = 0x00200000;
             file.reserved_sectors = 0xFFFFFFFF;
         },
         "Invalid game file extent"},
        {"unknown record kind", [](StoreDisc& s) { s.record("top.txt").kind = 0x30; }, "Invalid game file extent"},
        {"two files with one path", [](StoreDisc& s) { s.record("empty.bin").name = "a.bin"; },
         "Duplicate game archive path"},
        {"record no folder links to",
         [](StoreDisc& s) {
             // The record has an ordinary name and kind; what it lacks is a link from a folder.
             // Following links cannot find it, so the reader has to notice that a record was left
             // over.
             ArchiveDirectoryRecord orphan;
             orphan.name = "orphan.bin";
             orphan.kind = forge::archive_file_kind;
             s.layout.records.push_back(orphan);
         },
         "Unreachable archive directory record"},
        {"folder cut off from the tree", [](StoreDisc& s) { s.record("data").next_link = s.link_to("top.txt"); },
         "Unreachable archive directory record"},
    };
    TemporaryFolder folder;
    for (const DirectoryFault& fault : faults) {
        // A new store for each row, so that one fault does not carry over into the next.
        StoreDisc store;
        fault.change(store);
        std::filesystem::path path = store.write(folder);
        // Constructing the Disc is enough to bring out the error, because the directory is read
        // there and not at the first file access.
        EXPECT_EQ(setup_error_message([&] { Disc disc(path, store.parts.digest()); }), fault.message) << fault.name;
    }
}

TEST(ArchiveDirectory, IndexesEveryFileByItsArchivePath) {
    TemporaryFolder folder;
    std::map<std::string, Bytes> files = testing::sample_game_files();
    // Options that change the layout but must not change the result: the root's name appears in no
    // path, the empty folder is not listed, and spare sectors and the other file kinds leave the
    // contents as they were.
    StoreDisc store(
        files,
        {.root_name = "ROOT", .empty_folders = {"/archive/void"}, .spare_sectors = 2, .alternate_file_kinds = true});
    Disc disc(store.write(folder), store.parts.digest());

    std::vector<std::string> paths;
    for (const auto& [path, extent] : disc.archive_files()) paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/archive/data/a.bin", "/archive/data/empty.bin", "/archive/sound/b.a",
                                               "/archive/top.txt"}));
    for (const auto& [path, content] : files) EXPECT_EQ(disc.read_archive_file(path), content) << path;
    EXPECT_EQ(disc.snp_extent().offset, disc.root_files().at("OS.SNP").offset);
    // a.bin lies at the very start of the archive data, so the equal offsets show that file
    // extents are counted on the same scale as the OS.SNP entry, not from the start of the
    // archive.
    EXPECT_EQ(disc.archive_files().at("/archive/data/a.bin").offset, disc.snp_extent().offset);
}

TEST(ArchiveDirectory, AcceptsNestingOfExactlyThirtyTwoLevels) {
    TemporaryFolder folder;
    // 31 folders and the file make 32 levels, the deepest accepted; one more folder is refused in
    // the table above.
    StoreDisc store({{nested_path(31), Bytes{7, 8}}});
    Disc disc(store.write(folder), store.parts.digest());
    EXPECT_EQ(disc.read_archive_file(nested_path(31)), (Bytes{7, 8}));
}

TEST(ArchiveDirectory, AcceptsAFileEndingExactlyAtTheEndOfTheArchiveData) {
    TemporaryFolder folder;
    StoreDisc store({{"/x/full.bin", Bytes(4096, 3)}});
    // Two sectors of 2048 bytes, filled completely. The check makes sure no spare data follows the
    // file; otherwise its end would not be the end of the archive and the limit would go untested.
    ASSERT_EQ(store.layout.snp.size(), 4096u);
    Disc disc(store.write(folder), store.parts.digest());
    EXPECT_EQ(disc.read_archive_file("/x/full.bin"), Bytes(4096, 3));
}

TEST(ArchiveDirectory, ReadsAnEmptyFileWithNoReservedSectors) {
    TemporaryFolder folder;
    StoreDisc store;
    // Confirms the shape of the sample first: zero sectors and zero bytes. Such a file must read
    // as empty and not be reported as missing.
    ASSERT_EQ(store.record("empty.bin").reserved_sectors, 0u);
    ASSERT_EQ(store.record("empty.bin").file_size, 0u);
    Disc disc(store.write(folder), store.parts.digest());
    EXPECT_TRUE(disc.read_archive_file("/archive/data/empty.bin").empty());
}

TEST(ArchiveDirectory, TreatsARootFileAsTheEmptyPath) {
    TemporaryFolder folder;
    // The empty map is passed explicitly because leaving the argument out would bring in the
    // sample files.
    StoreDisc store(std::map<std::string, Bytes>{});
    // Turns the root folder into a file. The root's own name is not part of a path, so nothing is
    // left but the empty string.
    store.layout.records[0].kind = forge::archive_file_kind;
    Disc disc(store.write(folder), store.parts.digest());
    ASSERT_EQ(disc.archive_files().size(), 1u);
    EXPECT_TRUE(disc.archive_files().contains(""));
}

TEST(ArchiveDirectory, RefusesUnknownPathsWithTheAskedPath) {
    TemporaryFolder folder;
    StoreDisc store;
    Disc disc(store.write(folder), store.parts.digest());
    // Lookup is by the exact stored path: letter case counts, a folder is not a file, and the
    // leading slash is required. The message repeats the path as it was asked for.
    EXPECT_EQ(setup_error_message([&] { disc.read_archive_file("/archive/DATA/a.bin"); }),
              "Missing disc resource: /archive/DATA/a.bin");
    EXPECT_EQ(setup_error_message([&] { disc.read_archive_file("/archive/data"); }),
              "Missing disc resource: /archive/data");
    EXPECT_EQ(setup_error_message([&] { disc.read_archive_file("archive/top.txt"); }),
              "Missing disc resource: archive/top.txt");
}

}  // namespace
}  // namespace tessavon::setup
