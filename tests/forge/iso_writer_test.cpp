// Our ISO 9660 images read by an independent reader: xorriso extracts every root file unchanged.
#include "forge/iso_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::forge {
namespace {

// The writer's images are judged by xorriso, which has to extract the same files, and by direct
// checks of the volume descriptors. The same entries also go through write_iso_image,
// make_iso_image and iso_image_size, which have to agree on bytes and length. The entries cover
// empty, sector-sized and multi-sector files as well as a folder.
Bytes counting_bytes(std::size_t size) {
    Bytes bytes(size);
    // i >> 11 is the number of the 2048-byte sector. Without it each sector would be identical,
    // since 2048 * 31 is a multiple of 256, and a swapped or repeated sector would go unnoticed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 11));
    return bytes;
}

TEST(IsoWriter, WritesImagesThatXorrisoExtractsUnchanged) {
    const testing_support::ScratchFolder scratch;  // also removes what xorriso extracts without write permission
    const std::filesystem::path& folder = scratch.path();
    // 70000 bytes need 35 sectors with the last partly filled, while 2048 bytes fill one sector
    // exactly and leave no padding.
    std::vector<IsoRootEntry> entries = {{"SLUS_990.77", counting_bytes(70000)},
                                         {"OS.FAT", counting_bytes(2048)},
                                         {"EMPTY.BIN", {}},
                                         {"MOVIE", {}, true}};
    // Enough names that the directory needs a second sector.
    for (int i = 0; i < 80; ++i)
        entries.emplace_back("FILE" + std::to_string(100 + i) + ".DAT", counting_bytes(i * 13));
    write_iso_image(folder / "image.iso", entries);
    EXPECT_EQ(std::filesystem::file_size(folder / "image.iso"), iso_image_size(entries));
    EXPECT_EQ(read_file(folder / "image.iso"), make_iso_image(entries));

    std::string command = "xorriso -osirrox on -indev '" + (folder / "image.iso").string() + "' -extract / '" +
                          (folder / "out").string() + "' >/dev/null 2>&1";
    // A non-zero status stops the test here, before the loop looks for files that were not
    // extracted.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const IsoRootEntry& entry : entries) {
        std::filesystem::path extracted = folder / "out" / entry.name;
        // A folder entry has no content to compare, so it is enough that a directory comes out.
        if (entry.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(extracted)) << entry.name;
        } else {
            ASSERT_TRUE(std::filesystem::exists(extracted)) << entry.name;
            EXPECT_EQ(read_file(extracted), entry.content) << entry.name;
        }
    }
}

TEST(IsoWriter, PutsTheVolumeDescriptorsWhereReadersLookForThem) {
    Bytes image = make_iso_image({{"A.BIN", Bytes{1, 2, 3}}});
    ASSERT_EQ(image.size() % iso_sector_bytes, 0u);
    const Bytes primary = {0x01, 'C', 'D', '0', '0', '1', 0x01};
    const Bytes terminator = {0xFF, 'C', 'D', '0', '0', '1', 0x01};
    // Sectors 0 to 15 are the system area, so the descriptors start at sector 16. Type 1 marks the
    // primary descriptor and type 255 ends the set.
    EXPECT_EQ(Bytes(image.begin() + 16 * 2048, image.begin() + 16 * 2048 + 7), primary);
    EXPECT_EQ(Bytes(image.begin() + 17 * 2048, image.begin() + 17 * 2048 + 7), terminator);
    // The volume space size (both byte orders) counts every sector of the image.
    EXPECT_EQ(read_u32le(image, 16 * 2048 + 80), image.size() / iso_sector_bytes);
}

}  // namespace
}  // namespace tessavon::setup::forge
