// The search for the disc image by content, on real files: forged discs of another revision, files that are no
// disc at all, folders named like images, and the supported disc under a name of the user's choosing.
#include "app/disc_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "support/forged_disc.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

class DiscSearchTest : public ::testing::Test {
protected:
    // The supported disc of these tests is the forged disc of seed 1; seed 2 is another revision of it.
    void SetUp() override { supported = forge(scratch / "forged/supported.iso", 1); }

    static std::string forge(const fs::path& iso, std::uint32_t seed) {
        fs::create_directories(iso.parent_path());
        return forge_disc(iso, {}, seed).elf_sha256;
    }

    void copy_supported(const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(scratch / "forged/supported.iso", to);
    }

    fs::path search(const std::vector<fs::path>& folders) {
        checked.clear();
        return find_supported_disc(folders, [this](const fs::path& image) {
            checked.push_back(image.filename().string());
            Disc disc(image, supported);
        });
    }

    ScratchFolder scratch;
    std::string supported;
    std::vector<std::string> checked;
};

TEST_F(DiscSearchTest, WrongDiscsAndFilesThatAreNoDiscArePassedOverForTheSupportedOne) {
    const fs::path downloads = scratch / "home/Downloads";
    forge(downloads / "Tessavon (Europe).iso", 2);        // another revision
    put_file(downloads / "tessavon notes.ISO", "not a disc\n");    // any letter case counts as an image
    fs::create_directories(downloads / "Tessavon backup.iso");     // a folder is no image
    put_file(downloads / "Tessavon (USA).iso.part", "unfinished"); // nor is another extension
    copy_supported(downloads / "Tessavon (USA).iso");
    forge(downloads / "another game.iso", 3);
    EXPECT_EQ(search({scratch / "missing", downloads}), downloads / "Tessavon (USA).iso");
    EXPECT_EQ(checked, (std::vector<std::string>{"Tessavon (Europe).iso", "Tessavon (USA).iso"}))
        << "only images, by name, stopping at the disc";
    fs::remove(downloads / "Tessavon (USA).iso");
    EXPECT_EQ(search({downloads}), fs::path());
    EXPECT_EQ(checked, (std::vector<std::string>{"Tessavon (Europe).iso", "tessavon notes.ISO", "another game.iso"}));
}

TEST_F(DiscSearchTest, TheFirstPlaceWithTheDiscWinsAndAPlaceReachedTwiceIsReadOnce) {
    const fs::path work = scratch / "work";
    const fs::path home = scratch / "home";
    copy_supported(work / "game.iso");
    copy_supported(home / "Downloads/Tessavon.iso");
    forge(home / "Desktop/old.iso", 2);
    EXPECT_EQ(search({home / "Desktop", work, home / "Downloads"}), work / "game.iso");
    EXPECT_EQ(checked, (std::vector<std::string>{"old.iso", "game.iso"}));
    // Within a folder, an image whose name says what it is comes first.
    copy_supported(home / "Desktop/zz Tessavon.iso");
    EXPECT_EQ(search({home / "Desktop", home / "Downloads"}), home / "Desktop/zz Tessavon.iso");
    EXPECT_EQ(checked, (std::vector<std::string>{"zz Tessavon.iso"}));
    fs::remove(home / "Desktop/zz Tessavon.iso");
    EXPECT_EQ(search({home / "Desktop", home / "Desktop/.", scratch / "home/../home/Desktop"}), fs::path());
    EXPECT_EQ(checked, (std::vector<std::string>{"old.iso"})) << "the desktop's image once";
}

TEST_F(DiscSearchTest, AtMostSixtyFourImagesAreOpened) {
    struct Case {
        int others_before;
        bool found;
    };
    const Case cases[] = {{63, true}, {64, false}};
    for (const Case& c : cases) {
        const fs::path folder = scratch / ("case" + std::to_string(c.others_before));
        for (int i = 0; i < c.others_before; ++i) put_file(folder / ("a" + std::to_string(100 + i) + ".iso"), "x");
        copy_supported(folder / "zz.iso");
        EXPECT_EQ(search({folder}), c.found ? folder / "zz.iso" : fs::path()) << c.others_before;
        EXPECT_EQ(checked.size(), std::min<std::size_t>(c.others_before + 1, max_disc_candidates));
    }
}

}  // namespace
}  // namespace tessavon::setup
