// The in-window browser's listing and choices, on real folders.
#include "wizard/sdl/file_browser.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace tessavon::setup::sdl_view {
namespace {

namespace fs = std::filesystem;
using testing_support::put_file;

BrowseRequest disc_request(fs::path start) {
    BrowseRequest request;
    request.id = ControlId::browse_disc;
    request.title = u"Select your Tessavon ISO";
    request.filters = {{u"ISO disc image (*.iso)", u"*.iso"}, {u"All files", u"*.*"}};
    request.start = std::move(start);
    return request;
}

BrowseRequest folder_request(fs::path start) {
    BrowseRequest request;
    request.id = ControlId::browse_folder;
    request.title = u"Choose the Tessavon installation folder";
    request.folder = true;
    request.start = std::move(start);
    return request;
}

std::vector<std::string> names(const FileBrowser& browser) {
    std::vector<std::string> found;
    for (const BrowserEntry& entry : browser.entries()) found.push_back(entry.name);
    return found;
}

class FileBrowserTest : public ::testing::Test {
protected:
    FileBrowserTest() {
        put_file(scratch_ / "home/Discs/Tessavon.iso", "disc");
        put_file(scratch_ / "home/Discs/backup.ISO", "disc");
        put_file(scratch_ / "home/Discs/readme.txt", "text");
        put_file(scratch_ / "home/Discs/.hidden.iso", "disc");
        fs::create_directories(scratch_ / "home/Discs/older");
        fs::create_directories(scratch_ / "home/Discs/Archive");
        fs::create_directories(scratch_ / "home/Discs/.cache");
    }
    testing_support::ScratchFolder scratch_;
    fs::path home_ = scratch_ / "home";
};

TEST(FileBrowserPattern, MatchesByExtensionIgnoringCaseAndEverythingForAllFiles) {
    struct Case {
        const char* name;
        const char16_t* pattern;
        bool matches;
    };
    for (const Case& c : {Case{"Tessavon.iso", u"*.iso", true}, Case{"TESSAVON.ISO", u"*.iso", true},
                          Case{"Tessavon.iso.part", u"*.iso", false}, Case{"iso", u"*.iso", false},
                          Case{".iso", u"*.iso", false}, Case{"notes", u"*.*", true}, Case{"a.b", u"*", true}}) {
        EXPECT_EQ(matches_pattern(c.name, c.pattern), c.matches) << c.name;
    }
}

TEST_F(FileBrowserTest, ListsTheParentThenFoldersThenMatchingFilesWithoutHiddenOnes) {
    FileBrowser browser(disc_request(home_ / "Discs"), home_);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"..", "Archive", "older", "backup.ISO", "Tessavon.iso"}));
    EXPECT_EQ(browser.entries()[0].kind, BrowserEntry::Kind::parent);
    browser.set_filter(1);
    EXPECT_EQ(names(browser),
              (std::vector<std::string>{"..", "Archive", "older", "backup.ISO", "readme.txt", "Tessavon.iso"}));
}

TEST_F(FileBrowserTest, StartsWhereTheFieldPointsOrAtTheNearestFolderThatExists) {
    struct Case {
        fs::path start;
        fs::path folder;
        std::string selected;
    };
    const Case cases[] = {
        {home_ / "Discs/Tessavon.iso", home_ / "Discs", "Tessavon.iso"},
        {home_ / "Discs/missing/deeper/x.iso", home_ / "Discs", ".."},
        {"", home_, ".."},
        {"relative/x.iso", home_, ".."},
    };
    for (const Case& c : cases) {
        FileBrowser browser(disc_request(c.start), home_);
        EXPECT_EQ(browser.folder(), c.folder) << c.start;
        ASSERT_GE(browser.selected(), 0);
        EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.selected())].name, c.selected) << c.start;
    }
}

TEST_F(FileBrowserTest, EnterOpensFoldersAndChoosesFiles) {
    FileBrowser browser(disc_request(""), home_);
    browser.select(1);  // Discs
    EXPECT_EQ(browser.activate_selected(), std::nullopt);
    EXPECT_EQ(browser.folder(), home_ / "Discs");
    browser.open_parent();
    EXPECT_EQ(browser.folder(), home_);
    EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.selected())].name, "Discs") << "the folder left";
    browser.activate_selected();
    browser.select(4);
    EXPECT_EQ(browser.activate_selected(), std::optional<fs::path>(home_ / "Discs/Tessavon.iso"));
}

TEST_F(FileBrowserTest, ATypedPathOpensAFolderChoosesAFileOrSaysWhatIsWrong) {
    FileBrowser browser(disc_request(""), home_);
    EXPECT_EQ(browser.enter_path("~/Discs"), std::nullopt);
    EXPECT_EQ(browser.folder(), home_ / "Discs");
    EXPECT_EQ(browser.enter_path("Tessavon.iso"), std::optional<fs::path>(home_ / "Discs/Tessavon.iso"));
    EXPECT_EQ(browser.enter_path((home_ / "nowhere").string()), std::nullopt);
    EXPECT_EQ(browser.error(), "No such folder or file: " + (home_ / "nowhere").string());
    EXPECT_EQ(browser.folder(), home_ / "Discs");
}

TEST_F(FileBrowserTest, PickingAFolderChoosesTheSelectedOrTheOpenFolderAndListsNoFiles) {
    FileBrowser browser(folder_request(home_ / "Discs"), home_);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"..", "Archive", "older"}));
    EXPECT_EQ(browser.choose(), std::optional<fs::path>(home_ / "Discs")) << "the parent row selected";
    browser.select(2);
    EXPECT_EQ(browser.choose(), std::optional<fs::path>(home_ / "Discs/older"));
    EXPECT_EQ(browser.enter_path((home_ / "Discs/Tessavon.iso").string()), std::nullopt) << "a file is no folder";
}

TEST_F(FileBrowserTest, PlacesAreHomeTheFileSystemAndEveryMountedDrive) {
    const fs::path run_media = scratch_ / "run-media";
    const fs::path media = scratch_ / "media";
    fs::create_directories(run_media / "home" / "SD card");  // the user's own folder of drives
    fs::create_directories(run_media / "mmcblk0p1");         // a drive mounted for everyone
    fs::create_directories(media / "USB");
    const std::vector<BrowserPlace> places = browser_places(home_, {run_media, media, scratch_ / "missing"});
    EXPECT_EQ(places, (std::vector<BrowserPlace>{{"Home", home_},
                                                 {"File system", "/"},
                                                 {"SD card", run_media / "home" / "SD card"},
                                                 {"mmcblk0p1", run_media / "mmcblk0p1"},
                                                 {"USB", media / "USB"}}));
}

}  // namespace
}  // namespace tessavon::setup::sdl_view
