// The ISO 9660 side of Disc: the descriptor, the root directory index and byte-range reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "disc/disc.h"
#include "disc_fixture.h"

namespace tessavon::setup {
namespace {

using testing::disc_parts;
using testing::DiscFault;
using testing::DiscParts;
using testing::expect_fault_messages;
using testing::setup_error_message;
using testing::TemporaryFolder;

// Each row pairs one change to the disc's parts with the exact message it must cause, so a check
// that fires for the wrong reason fails too. Several rows share a message because one refusal
// covers several malformed forms.
TEST(IsoReader, RefusesEveryFaultyImageWithItsMessage) {
    const std::vector<DiscFault> faults = {
        {"wrong descriptor type", [](DiscParts& d) { d.options.descriptor_signature[0] = 2; },
         "Expected an ISO 9660 disc image"},
        {"wrong standard identifier", [](DiscParts& d) { d.options.descriptor_signature[3] = 'X'; },
         "Expected an ISO 9660 disc image"},
        {"wrong descriptor version", [](DiscParts& d) { d.options.descriptor_signature[6] = 2; },
         "Expected an ISO 9660 disc image"},
        {"root directory one byte over 1 MiB", [](DiscParts& d) { d.options.root_directory_length = 1048577; },
         "ISO directory is too large"},
        {"record running past the directory data",
         [](DiscParts& d) {
             // The exact length leaves no padding behind the last record, so a length byte two
             // larger than the record points past the end of the directory data.
             d.options.exact_root_directory_length = true;
             Bytes record = forge::make_directory_record("LAST.BIN;1", 20, 0);
             record[0] = static_cast<std::uint8_t>(record.size() + 2);
             d.options.extra_records.push_back(record);
         },
         "Source data extent is out of bounds"},
        {"record length 33",
         [](DiscParts& d) {
             Bytes record = forge::make_directory_record("A", 20, 0);
             // The fixed fields take 33 bytes, so a record of that length has no room for even a
             // one-byte identifier. The bytes are cut to match, leaving the length itself as the
             // only fault.
             record[0] = 33;
             record.resize(33);
             d.options.extra_records.push_back(record);
         },
         "Invalid ISO directory record"},
        {"record shorter than its identifier",
         [](DiscParts& d) {
             Bytes record = forge::make_directory_record("ABCDEFGH.BIN;1", 20, 0);
             // Byte 32 holds the identifier length. It now claims 40 characters where the name has
             // 14, and 33 + 40 = 73 bytes is more than the record's own length byte allows.
             record[32] = 40;
             d.options.extra_records.push_back(record);
         },
         "Invalid ISO directory record"},
        {"two versions of one name",
         [](DiscParts& d) {
             // The identifiers differ on disc but both become TWICE.BIN once the version is
             // dropped, so the clash shows up only in the index.
             d.extra_entries.push_back({"TWICE.BIN;1", Bytes{1}});
             d.extra_entries.push_back({"TWICE.BIN;2", Bytes{2}});
         },
         "Duplicate ISO filename"},
        {"same name with and without a version",
         [](DiscParts& d) { d.options.extra_records.push_back(forge::make_directory_record("OS.FAT", 20, 0)); },
         "Duplicate ISO filename"},
    };
    expect_fault_messages(faults);
}

TEST(IsoReader, RefusesImagesThatCannotBeOpenedOrAreTooShort) {
    TemporaryFolder folder;
    EXPECT_EQ(setup_error_message([&] { Disc disc(folder / "absent.iso", ""); }), "Cannot open the Tessavon ISO");

    Bytes image = disc_parts().image();
    // The descriptor fills sector 16, bytes 32768 to 34815, so an image needs at least 34816
    // bytes. The last size is one byte short of that.
    for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{34815}}) {
        write_file(folder / "short.iso", ByteView(image.data(), size));
        EXPECT_EQ(setup_error_message([&] { Disc disc(folder / "short.iso", ""); }), "ISO file extent is invalid")
            << size;
    }
}

TEST(IsoReader, AFolderOrOtherNonRegularFileIsRefusedBeforeItIsOpened) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "folder.iso");
    ASSERT_EQ(::mkfifo((folder / "fifo.iso").c_str(), 0600), 0);  // opening it for reading would wait for a writer
    // The link leads to a folder, so it must be judged by its target.
    std::filesystem::create_symlink(folder / "folder.iso", folder / "link.iso");
    for (const char* name : {"folder.iso", "fifo.iso", "link.iso", "missing.iso"}) {
        EXPECT_EQ(setup_error_message([&] { Disc disc(folder / name, ""); }), "Cannot open the Tessavon ISO") << name;
    }
    // A device could be opened without blocking and would look empty. The expected message is the
    // one for opening, not the extent message that an empty regular file gets.
    EXPECT_EQ(setup_error_message([&] { Disc disc("/dev/null", ""); }), "Cannot open the Tessavon ISO");
}

TEST(IsoReader, RootDirectoryOutsideTheImageIsAnInvalidExtent) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    Bytes image = parts.image();
    // The root directory's extent location at descriptor byte 158.
    image[32768 + 158] = 0xFF;
    // These are the two low bytes of a little-endian sector number, which is now at least 65535.
    // Times 2048 that is byte 134215680 or later, beyond the end of this small image.
    image[32768 + 159] = 0xFF;
    write_file(folder / "disc.iso", image);
    EXPECT_EQ(setup_error_message([&] { Disc disc(folder / "disc.iso", parts.digest()); }),
              "ISO file extent is invalid");
}

TEST(IsoReader, IndexesRootNamesByteForByteWithoutVersionSuffix) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    parts.extra_entries.push_back({"lower.txt", Bytes{'x'}});
    parts.extra_entries.push_back({"DOT.", Bytes{'y', 'z'}});
    parts.extra_entries.push_back({"MOVIE", {}, true});
    // This adds only a directory record, with no file content behind it: sector 20, length 5.
    parts.options.extra_records.push_back(forge::make_directory_record("NOVERSION", 20, 5));
    std::filesystem::path path = parts.write(folder);
    Disc disc(path, parts.digest());

    std::vector<std::string> names;
    for (const auto& [name, extent] : disc.root_files()) names.push_back(name);
    // The comparison depends on order as well as spelling. Names come out in byte order, so the
    // lower-case one follows all the upper-case ones, and "DOT." keeps its final dot.
    EXPECT_EQ(names, (std::vector<std::string>{"DOT.", "MOVIE", "NOVERSION", "OS.FAT", "OS.SNP", "SLUS_990.77",
                                               "SYSTEM.CNF", "lower.txt"}));
    // Sector 20 becomes a byte offset of 40960, while the size stays at the recorded 5 bytes and
    // is not rounded up to a sector.
    EXPECT_EQ(disc.root_files().at("NOVERSION").offset, 20u * 2048u);
    EXPECT_EQ(disc.root_files().at("NOVERSION").size, 5u);
    EXPECT_EQ(disc.root_files().at("MOVIE").size, 2048u);
    Extent dot = disc.root_files().at("DOT.");
    EXPECT_EQ(disc.read_extent(dot.offset, dot.size), (Bytes{'y', 'z'}));
}

TEST(IsoReader, ContinuesAtTheNextSectorAfterZeroPadding) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    // Directory records may not cross a sector boundary, so a zero length byte means "go on at the
    // next sector", not "end of directory". A reader that stopped there would miss the names
    // behind the padding.
    parts.options.pad_first_directory_sector = true;
    Disc disc(parts.write(folder), parts.digest());
    EXPECT_EQ(disc.root_files().size(), 4u);
    EXPECT_EQ(disc.executable(), parts.executable);
}

TEST(IsoReader, ReadsADirectorySpanningSeveralSectors) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    // Each 13-character name needs a record of at least 46 bytes, so 120 of them take 5520 bytes,
    // more than two sectors. Every fifth file is empty, which must not keep it out of the index.
    for (int i = 0; i < 120; ++i) {
        parts.extra_entries.push_back({"FILE_" + std::to_string(1000 + i) + ".DAT", Bytes(i % 5, 'a')});
    }
    Disc disc(parts.write(folder), parts.digest());
    ASSERT_EQ(disc.root_files().size(), 124u);
    // The last file has i = 119, and 119 % 5 = 4, hence four bytes of content.
    Extent last = disc.root_files().at("FILE_1119.DAT");
    EXPECT_EQ(disc.read_extent(last.offset, last.size), Bytes(4, 'a'));
}

TEST(IsoReader, AcceptsARootDirectoryOfExactlyOneMebibyte) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    // This is the largest length accepted; the table of faults above refuses 1048577.
    parts.options.root_directory_length = 1048576;
    Disc disc(parts.write(folder), parts.digest());
    EXPECT_EQ(disc.root_files().size(), 4u);
}

TEST(IsoReader, ReadsExactRangesAndRefusesRangesOutsideTheImage) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    Bytes image = parts.image();
    std::filesystem::path path = parts.write(folder);
    Disc disc(path, parts.digest());
    ASSERT_EQ(disc.iso_size(), image.size());

    EXPECT_EQ(disc.read_extent(32768, 7), Bytes(image.begin() + 32768, image.begin() + 32775));
    EXPECT_EQ(disc.read_extent(image.size() - 3, 3), Bytes(image.end() - 3, image.end()));
    // An empty read may start exactly at the end of the image, but one byte from there, or an
    // empty read starting one byte later, is refused.
    EXPECT_TRUE(disc.read_extent(disc.iso_size(), 0).empty());
    EXPECT_EQ(setup_error_message([&] { disc.read_extent(disc.iso_size(), 1); }), "ISO file extent is invalid");
    EXPECT_EQ(setup_error_message([&] { disc.read_extent(disc.iso_size() + 1, 0); }), "ISO file extent is invalid");
    // 1 + UINT64_MAX wraps round to 0, so a bounds check that simply added offset and size would
    // let this through.
    EXPECT_EQ(setup_error_message([&] { disc.read_extent(1, UINT64_MAX); }), "ISO file extent is invalid");
    // Reads keep working after a refused one: the stream state is cleared before each read.
    EXPECT_EQ(disc.read_extent(0, 4), Bytes(4, 0));
}

TEST(IsoReader, RefusesReadsLongerThanOneGibibyteEvenInsideTheImage) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    std::filesystem::path path = parts.write(folder);
    // A sparse tail makes the image larger than 1 GiB without writing it.
    std::filesystem::resize_file(path, 1073741824ULL + 4096);
    Disc disc(path, parts.digest());
    // The image holds 1073745920 bytes, so this range fits inside it and only the limit on length
    // can refuse it.
    EXPECT_EQ(setup_error_message([&] { disc.read_extent(0, 1073741825); }), "ISO file extent is invalid");
    // The limit applies to the length, not the offset: this range starts beyond 1 GiB and ends
    // exactly at the end of the image, in the sparse tail that reads as zeros.
    EXPECT_EQ(disc.read_extent(1073741824ULL + 4000, 96), Bytes(96, 0));
}

TEST(IsoReader, ReadsOfAFileCutOffByTruncationAreInvalidExtents) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    // "ZZ.BIN" sorts last, so its sectors end the image.
    parts.extra_entries.push_back({"ZZ.BIN", testing::pattern_bytes(10000, 9)});
    std::filesystem::path path = parts.write(folder);
    // The file's 10000 bytes occupy five sectors, 10240 bytes, so cutting 5000 leaves 5240 of
    // them.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 5000);
    // Opening still succeeds although one root file reaches past the end; the extent is refused
    // only when it is read.
    Disc disc(path, parts.digest());
    Extent cut = disc.root_files().at("ZZ.BIN");
    EXPECT_EQ(setup_error_message([&] { disc.read_extent(cut.offset, cut.size); }), "ISO file extent is invalid");
}

TEST(IsoReader, ReportsAnImageThatShrankAfterOpeningAsIncomplete) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    std::filesystem::path path = parts.write(folder);
    Disc disc(path, parts.digest());
    // The size is taken before the file shrinks. The range below lies within it, so it passes the
    // bounds check and fails only when the bytes turn out to be gone, which has its own message.
    std::uint64_t size = disc.iso_size();
    std::filesystem::resize_file(path, size / 2);
    EXPECT_EQ(setup_error_message([&] { disc.read_extent(size - 4096, 4096); }), "The source ISO is incomplete");
    // The failed read must not spoil the stream for a range that is still present.
    EXPECT_EQ(disc.read_extent(0, 16), Bytes(16, 0));
}

}  // namespace
}  // namespace tessavon::setup
