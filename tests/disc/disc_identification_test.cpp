// Identifying the supported disc by its root files and its boot executable's digest.
#include <gtest/gtest.h>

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

constexpr const char* wrong_disc = "Use the supported North American Tessavon disc (SLUS_990.77)";

// Each fault changes a fresh sample disc, and none alters the executable's bytes. The digest
// passed to the reader therefore still fits them, and the refusal has to come from the names or
// the extents.
TEST(DiscIdentification, RefusesEveryOtherDiscWithItsMessage) {
    const std::vector<DiscFault> faults = {
        {"another game", [](DiscParts& d) { d.executable_name = "SLES_123.45"; }, wrong_disc},
        {"no boot executable", [](DiscParts& d) { d.executable_name.clear(); }, wrong_disc},
        {"executable name in another case", [](DiscParts& d) { d.executable_name = "slus_990.77"; }, wrong_disc},
        {"no archive directory", [](DiscParts& d) { d.with_fat = false; }, wrong_disc},
        {"no archive data", [](DiscParts& d) { d.with_snp = false; }, wrong_disc},
        {"not a game disc",
         [](DiscParts& d) {
             d.executable_name.clear();
             d.with_fat = false;
             d.with_snp = false;
         },
         wrong_disc},
        {"executable one byte over 32 MiB",
         [](DiscParts& d) {
             // The limit is 32 * 1024 * 1024 = 33554432 bytes, and the recorded length is one
             // more. Only the recorded length is changed, on an entry added by hand, because
             // entries() builds its own entry for the executable from name and content alone.
             forge::IsoRootEntry& entry = d.extra_entries.emplace_back("SLUS_990.77", d.executable);
             entry.recorded_length = 33554433;
             // An empty name makes entries() leave out its own executable, so the image holds just
             // the altered entry under this name.
             d.executable_name.clear();
         },
         "Unsupported executable extent"},
        {"executable outside the image",
         [](DiscParts& d) {
             // Sector 0x00FFFFFF of 2048 bytes starts at byte 34359736320, far beyond the end of
             // this small image.
             d.extra_entries.emplace_back("SLUS_990.77", d.executable).recorded_sector = 0x00FFFFFF;
             d.executable_name.clear();
         },
         "ISO file extent is invalid"},
    };
    expect_fault_messages(faults);
}

TEST(DiscIdentification, RefusesAnExecutableThatDiffersByOneByte) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    std::string expected = parts.digest();
    // The expected digest was taken before this line and must be, or it would match the changed
    // bytes. Flipping one bit always changes the byte and keeps the size, so the digest alone
    // tells the two executables apart.
    parts.executable[parts.executable.size() / 2] ^= 0x01;
    std::filesystem::path path = parts.write(folder);
    EXPECT_EQ(setup_error_message([&] { Disc disc(path, expected); }), "Unsupported Tessavon disc revision");
    // The digest is compared as text: an upper-case digest is another digest.
    DiscParts same = disc_parts();
    std::string upper = same.digest();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF. The case works only if the digest has a letter from a to f, since digits have no
    // upper case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::path other = same.write(folder, "same.iso");
    EXPECT_EQ(setup_error_message([&] { Disc disc(other, upper); }), "Unsupported Tessavon disc revision");
}

TEST(DiscIdentification, UsesTheBuiltInDigestWhenNoneIsGiven) {
    // Test programs carry no built-in digest, so no disc is the supported one for them.
    TemporaryFolder folder;
    std::filesystem::path path = disc_parts().write(folder);
    EXPECT_EQ(setup_error_message([&] { Disc disc(path); }), "Unsupported Tessavon disc revision");
}

TEST(DiscIdentification, KeepsTheExecutableAndReportsTheIdentity) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    std::filesystem::path path = parts.write(folder);
    // Trailing bytes beyond the last file do not matter: the image size is not compared.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + 12345);
    // Opened after the file has grown, so that the reader meets the larger size.
    Disc disc(path, parts.digest());
    EXPECT_EQ(disc.executable(), parts.executable);
    Json identity = disc.identity();
    // Comparing the text pins the key order and the compact form. The size reported is that of the
    // file as it is now, 12345 bytes more than was written.
    EXPECT_EQ(identity.dump(), "{\"iso_bytes\":" + std::to_string(std::filesystem::file_size(path)) +
                                   ",\"elf_sha256\":\"" + parts.digest() + "\"}");
}

TEST(DiscIdentification, AcceptsAnExecutableOfExactlyThirtyTwoMebibytes) {
    TemporaryFolder folder;
    DiscParts parts = disc_parts();
    // Resizing keeps the sample's bytes and fills the rest with 0x5A. It must come before digest()
    // and write(), which both work on the executable as it stands. With the refusal of 33554433
    // bytes above, this pins the limit from both sides.
    parts.executable.resize(33554432, 0x5A);
    std::filesystem::path path = parts.write(folder);
    Disc disc(path, parts.digest());
    EXPECT_EQ(disc.executable().size(), 33554432u);
}

}  // namespace
}  // namespace tessavon::setup
