// Our ELF executables read by an independent reader (readelf), and tables placed by virtual address.
#include "forge/elf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "core/files.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::forge {
namespace {

// ElfWriter is checked from outside, by running readelf on its output, and from inside, by
// following the program headers in the raw bytes. Segments are added first, values are then placed
// by virtual address, and write() produces the file. The last test shows that header fields can be
// set to values that disagree with the real contents.
TEST(ElfWriter, WritesSegmentsThatReadelfLists) {
    ElfWriter writer;
    writer.add_segment(0x00100000, 0x1234);
    ElfSegment data;
    data.virtual_address = 0x00340000;
    data.content = Bytes(0x2000, 0x11);
    // The memory size exceeds the 0x2000 bytes of content, so the file size and memory size
    // columns must differ in the listing.
    data.memory_size = 0x3000;
    writer.add_segment(data);

    const testing_support::ScratchFolder folder;
    write_file(folder / "boot.elf", writer.write());
    // Error output goes to the same file, so a warning from readelf ends up in the listing and
    // fails the last check.
    std::string command =
        "readelf -hlW '" + (folder / "boot.elf").string() + "' > '" + (folder / "readelf.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string listing(as_text(read_file(folder / "readelf.txt")));

    EXPECT_NE(listing.find("ELF32"), std::string::npos) << listing;
    EXPECT_NE(listing.find("little endian"), std::string::npos) << listing;
    EXPECT_NE(listing.find("MIPS"), std::string::npos) << listing;
    EXPECT_NE(listing.find("EXEC"), std::string::npos) << listing;
    // The columns are virtual address, physical address, file size and memory size.
    EXPECT_NE(listing.find("0x00100000 0x00100000 0x01234 0x01234"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0x00340000 0x00340000 0x02000 0x03000"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Warning"), std::string::npos) << listing;
}

TEST(ElfWriter, PlacesBytesAtTheFileOffsetOfTheirVirtualAddress) {
    ElfWriter writer;
    writer.add_segment(0x00100000, 0x100);
    writer.add_segment(0x00341E00, 0x100);
    writer.place_u32(0x00341E68, 0xA1B2C3D4);
    writer.place_u16(0x001000FE, 0x0102);
    Bytes elf = writer.write();

    // Walk the program headers the way a reader does.
    std::uint32_t table = read_u32le(elf, 28);
    ASSERT_EQ(read_u16le(elf, 44), 2);
    // Offset 42 holds the size of one program header, which is the distance from the first entry
    // to the second.
    std::uint32_t second = table + read_u16le(elf, 42);
    ASSERT_EQ(read_u32le(elf, second + 8), 0x00341E00u);
    // Offset 4 of an entry is the segment's file offset, and 0x00341E68 lies 0x68 bytes into the
    // segment.
    EXPECT_EQ(read_u32le(elf, read_u32le(elf, second + 4) + 0x68), 0xA1B2C3D4u);
    EXPECT_EQ(read_u16le(elf, read_u32le(elf, table + 4) + 0xFE), 0x0102);

    // A range that no single segment holds is refused.
    EXPECT_THROW(writer.place_u32(0x001000FE, 1), std::out_of_range);
    // This address falls in the gap between the two segments, whereas the write above starts
    // inside the first and runs two bytes past its end.
    EXPECT_THROW(writer.place_u32(0x00200000, 1), std::out_of_range);
}

TEST(ElfWriter, WritesTheFaultsItIsAskedFor) {
    ElfOptions options;
    options.elf_class = 2;
    options.program_header_size = 40;
    // Only one segment is added below, so the count in the header comes from the option and not
    // from the segments.
    options.program_header_count = 129;
    ElfWriter writer(options);
    writer.add_segment(0x00100000, 16);
    Bytes elf = writer.write();
    EXPECT_EQ(elf[4], 2);
    EXPECT_EQ(read_u16le(elf, 42), 40);
    EXPECT_EQ(read_u16le(elf, 44), 129);
}

}  // namespace
}  // namespace tessavon::setup::forge
