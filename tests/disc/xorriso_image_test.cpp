// The reader against an independent ISO writer: xorriso's image of the demo disc's root files reads as ours does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files.h"
#include "disc/disc.h"
#include "disc/game_archive.h"
#include "disc_fixture.h"

namespace tessavon::setup {
namespace {

using testing::TemporaryFolder;

void run(const std::string& command) {
    // Every path here is a temporary folder of ours, quoted for the shell.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

void expect_same_disc(Disc& ours, Disc& theirs) {
    std::vector<std::pair<std::string, std::uint64_t>> our_root, their_root;
    for (const auto& [name, extent] : ours.root_files()) our_root.emplace_back(name, extent.size);
    for (const auto& [name, extent] : theirs.root_files()) their_root.emplace_back(name, extent.size);
    EXPECT_EQ(our_root, their_root);
    EXPECT_EQ(ours.executable(), theirs.executable());
    EXPECT_EQ(ours.identity().at("elf_sha256"), theirs.identity().at("elf_sha256"));
    ASSERT_EQ(ours.archive_files().size(), theirs.archive_files().size());
    for (const auto& [path, extent] : ours.archive_files()) {
        ASSERT_TRUE(theirs.archive_files().contains(path)) << path;
        Bytes content = ours.read_archive_file(path);
        EXPECT_EQ(content, theirs.read_archive_file(path)) << path;
        if (path.ends_with(".a")) {
            EXPECT_EQ(parse_archive(content), parse_archive(theirs.read_archive_file(path))) << path;
        }
    }
}

TEST(XorrisoImage, ReadsLikeOurImageOfTheSameRootFiles) {
    TemporaryFolder folder;
    run(std::string(TESSAVON_BIN_DIR) + "/tessavon-demo-disc --out " + quoted(folder.path()) + " --root-dir " +
        quoted(folder / "root"));
    std::string digest(as_text(read_file(folder / "elf_sha256.txt")));
    Disc ours(folder / "Tessavon.iso", digest);
    ASSERT_GT(ours.archive_files().size(), 20u);

    // The mkisofs emulation with plain ISO 9660 names, and the native command (which adds Rock Ridge).
    run("xorriso -as mkisofs -iso-level 2 -V TESSAVON -o " + quoted(folder / "mkisofs.iso") + " " +
        quoted(folder / "root"));
    run("xorriso -outdev " + quoted(folder / "native.iso") + " -volid TESSAVON -map " + quoted(folder / "root") +
        " / -commit");
    for (const char* name : {"mkisofs.iso", "native.iso"}) {
        SCOPED_TRACE(name);
        Disc theirs(folder / name, digest);
        EXPECT_EQ(theirs.iso_size(), std::filesystem::file_size(folder / name));
        expect_same_disc(ours, theirs);
    }
}

}  // namespace
}  // namespace tessavon::setup
