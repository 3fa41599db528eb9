// The in-window browser's listing and choices, on real folders.
#include "wizard/sdl/file_browser.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"
#include "wizard/sdl/browser_panel.h"

namespace tessavon::setup::sdl_view {
namespace {

namespace fs = std::filesystem;
using testing_support::put_file;

// The order of the filters matters to the tests: index 0, the ISO pattern, applies at the start,
// and set_filter(1) switches to all files.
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

// Keeps the listing's own order, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> names(const FileBrowser& browser) {
    std::vector<std::string> found;
    for (const BrowserEntry& entry : browser.entries()) found.push_back(entry.name);
    return found;
}

class FileBrowserTest : public ::testing::Test {
protected:
    FileBrowserTest() {
        // The files cover one case each: a plain match, an extension in capitals, a name the ISO
        // filter drops and a hidden name that would otherwise match. The folder names differ in
        // case and include a hidden one.
        put_file(scratch_ / "home/Discs/Tessavon.iso", "disc");
        put_file(scratch_ / "home/Discs/backup.ISO", "disc");
        put_file(scratch_ / "home/Discs/readme.txt", "text");
        put_file(scratch_ / "home/Discs/.hidden.iso", "disc");
        fs::create_directories(scratch_ / "home/Discs/older");
        fs::create_directories(scratch_ / "home/Discs/Archive");
        fs::create_directories(scratch_ / "home/Discs/.cache");
    }
    // Must stay declared before home_, whose initializer reads it. Both are ready before the
    // constructor body fills the folder.
    testing_support::ScratchFolder scratch_;
    fs::path home_ = scratch_ / "home";
};

TEST(FileBrowserPattern, MatchesByExtensionIgnoringCaseAndEverythingForAllFiles) {
    struct Case {
        const char* name;
        const char16_t* pattern;
        bool matches;
    };
    // A match needs a name before the extension, so neither "iso" nor ".iso" counts as an ISO
    // file. The pattern *.* takes every name, even "notes", which has no dot.
    for (const Case& c : {Case{"Tessavon.iso", u"*.iso", true}, Case{"TESSAVON.ISO", u"*.iso", true},
                          Case{"Tessavon.iso.part", u"*.iso", false}, Case{"iso", u"*.iso", false},
                          Case{".iso", u"*.iso", false}, Case{"notes", u"*.*", true}, Case{"a.b", u"*", true}}) {
        EXPECT_EQ(matches_pattern(c.name, c.pattern), c.matches) << c.name;
    }
}

TEST_F(FileBrowserTest, ListsTheParentThenFoldersThenMatchingFilesWithoutHiddenOnes) {
    FileBrowser browser(disc_request(home_ / "Discs"), home_);
    // Sorting ignores case: by byte value "Tessavon.iso" would come before "backup.ISO", as
    // capitals sort first.
    EXPECT_EQ(names(browser), (std::vector<std::string>{"..", "Archive", "older", "backup.ISO", "Tessavon.iso"}));
    EXPECT_EQ(browser.entries()[0].kind, BrowserEntry::Kind::parent);
    // With all files allowed, readme.txt falls between the two images, while the dot names stay
    // out: hiding them does not depend on the filter.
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
    // An existing file opens its folder and is selected. In the second row x.iso, deeper and
    // missing are all absent, so the search climbs to Discs and selects the parent row. An empty
    // or relative start falls back to the home folder.
    const Case cases[] = {
        {home_ / "Discs/Tessavon.iso", home_ / "Discs", "Tessavon.iso"},
        {home_ / "Discs/missing/deeper/x.iso", home_ / "Discs", ".."},
        {"", home_, ".."},
        {"relative/x.iso", home_, ".."},
    };
    for (const Case& c : cases) {
        FileBrowser browser(disc_request(c.start), home_);
        EXPECT_EQ(browser.folder(), c.folder) << c.start;
        // Stops here on a negative index, which the cast below would turn into a huge one and read
        // outside the entries.
        ASSERT_GE(browser.selected(), 0);
        EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.selected())].name, c.selected) << c.start;
    }
}

TEST_F(FileBrowserTest, EnterOpensFoldersAndChoosesFiles) {
    FileBrowser browser(disc_request(""), home_);
    // Row 0 is the parent and home holds nothing but Discs, so Discs is row 1.
    browser.select(1);  // Discs
    // An empty result means that nothing was chosen yet: activating a folder only opens it.
    EXPECT_EQ(browser.activate_selected(), std::nullopt);
    EXPECT_EQ(browser.folder(), home_ / "Discs");
    browser.open_parent();
    EXPECT_EQ(browser.folder(), home_);
    EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.selected())].name, "Discs") << "the folder left";
    browser.activate_selected();
    // Rows in Discs are the parent, Archive, older, backup.ISO and Tessavon.iso, numbered from 0.
    browser.select(4);
    EXPECT_EQ(browser.activate_selected(), std::optional<fs::path>(home_ / "Discs/Tessavon.iso"));
}

TEST_F(FileBrowserTest, ATypedPathOpensAFolderChoosesAFileOrSaysWhatIsWrong) {
    FileBrowser browser(disc_request(""), home_);
    EXPECT_EQ(browser.enter_path("~/Discs"), std::nullopt);
    EXPECT_EQ(browser.folder(), home_ / "Discs");
    // A bare name is resolved against the open folder, so this relies on the step above having
    // opened Discs.
    EXPECT_EQ(browser.enter_path("Tessavon.iso"), std::optional<fs::path>(home_ / "Discs/Tessavon.iso"));
    // A path that does not exist gives an error and leaves the open folder as it was.
    EXPECT_EQ(browser.enter_path((home_ / "nowhere").string()), std::nullopt);
    EXPECT_EQ(browser.error(), "No such folder or file: " + (home_ / "nowhere").string());
    EXPECT_EQ(browser.folder(), home_ / "Discs");
}

TEST_F(FileBrowserTest, PickingAFolderChoosesTheSelectedOrTheOpenFolderAndListsNoFiles) {
    FileBrowser browser(folder_request(home_ / "Discs"), home_);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"..", "Archive", "older"}));
    // With the parent row selected, choosing returns the open folder itself, not the folder above
    // it.
    EXPECT_EQ(browser.choose(), std::optional<fs::path>(home_ / "Discs")) << "the parent row selected";
    browser.select(2);
    EXPECT_EQ(browser.choose(), std::optional<fs::path>(home_ / "Discs/older"));
    EXPECT_EQ(browser.enter_path((home_ / "Discs/Tessavon.iso").string()), std::nullopt) << "a file is no folder";
}

TEST_F(FileBrowserTest, PlacesAreHomeTheFileSystemAndEveryMountedDrive) {
    // The folder named "home" in here has the same name as the last part of home_. The drive
    // inside it is expected as a place, but not that folder itself.
    const fs::path run_media = scratch_ / "run-media";
    const fs::path media = scratch_ / "media";
    fs::create_directories(run_media / "home" / "SD card");  // the user's own folder of drives
    fs::create_directories(run_media / "mmcblk0p1");         // a drive mounted for everyone
    fs::create_directories(media / "USB");
    const std::vector<BrowserPlace> places = browser_places(home_, {run_media, media, scratch_ / "missing"});
    // Home and the file system come first, then the drives in the order their roots were passed.
    // The root that does not exist adds nothing and causes no failure.
    EXPECT_EQ(places, (std::vector<BrowserPlace>{{"Home", home_},
                                                 {"File system", "/"},
                                                 {"SD card", run_media / "home" / "SD card"},
                                                 {"mmcblk0p1", run_media / "mmcblk0p1"},
                                                 {"USB", media / "USB"}}));
}

TEST_F(FileBrowserTest, ShowingHiddenEntriesListsTheDotNamesAndKeepsTheSelection) {
    // The selection has to follow the name, not the row: Tessavon.iso moves from row 4 to row 6
    // once the two hidden entries appear above it.
    FileBrowser browser(disc_request(home_ / "Discs/Tessavon.iso"), home_);
    browser.show_hidden(true);
    // Hidden entries are sorted within their own group: .cache leads the folders and .hidden.iso
    // leads the files.
    EXPECT_EQ(names(browser),
              (std::vector<std::string>{"..", ".cache", "Archive", "older", ".hidden.iso", "backup.ISO", "Tessavon.iso"}));
    EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.selected())].name, "Tessavon.iso");
    browser.show_hidden(false);
    EXPECT_EQ(names(browser), (std::vector<std::string>{"..", "Archive", "older", "backup.ISO", "Tessavon.iso"}));
}

TEST_F(FileBrowserTest, ANewFolderIsMadeInTheOpenFolderAndSelectedOrTheReasonShown) {
    FileBrowser browser(folder_request(home_ / "Discs"), home_);
    ASSERT_TRUE(browser.create_folder("Tessavon Games"));
    EXPECT_TRUE(fs::is_directory(home_ / "Discs/Tessavon Games"));
    // No select() call is needed in between, because the new folder became the selected row.
    EXPECT_EQ(browser.choose(), std::optional<fs::path>(home_ / "Discs/Tessavon Games"));
    EXPECT_TRUE(browser.error().empty());

    struct Case {
        std::string name;
        std::string why;
    };
    // The name is checked before anything is made, so "a/b" creates no nested folders and ".."
    // does not lead upwards. For the empty name the expected path ends in a slash, since joining
    // an empty part adds one.
    for (const Case& c : {Case{"older", "it exists already"}, Case{"a/b", "not a folder name"},
                          Case{"..", "not a folder name"}, Case{"", "not a folder name"}}) {
        EXPECT_FALSE(browser.create_folder(c.name)) << c.name;
        EXPECT_EQ(browser.error(), "Cannot create folder " + (home_ / "Discs" / c.name).string() + ": " + c.why);
    }
    EXPECT_EQ(browser.folder(), home_ / "Discs");
}

// The panel as the keyboard drives it: New folder puts its name in the path box, Enter makes it.
TEST_F(FileBrowserTest, ThePanelNamesANewFolderInThePathBoxAndMakesItOnEnter) {
    BrowserPanel panel(folder_request(home_ / "Discs"), home_, browser_places(home_, {}));
    // The trailing slash makes folder.size() the position where the new folder's name begins.
    const std::string folder = (home_ / "Discs").string() + "/";
    // The click takes both calls at the same point, press and then release.
    panel.pointer_down(129, 608, false);  // New folder
    panel.pointer_up(129, 608);
    EXPECT_TRUE(panel.naming());
    EXPECT_TRUE(panel.path_focused());
    EXPECT_EQ(panel.typed(), folder + "New folder");
    // Just the ten characters of "New folder" are selected, so typing replaces the name and keeps
    // the path before it.
    EXPECT_EQ(panel.take_path_selection(), (std::pair<std::size_t, std::size_t>{folder.size(), panel.typed().size()}));
    panel.set_typed(folder + "Tessavon");
    // Enter makes the folder and ends the naming without choosing anything; the separate choose
    // key below sets the result.
    panel.key(BrowserKey::activate);
    EXPECT_FALSE(panel.naming());
    EXPECT_TRUE(fs::is_directory(home_ / "Discs/Tessavon"));
    panel.key(BrowserKey::choose);
    EXPECT_EQ(panel.chosen(), std::optional<fs::path>(home_ / "Discs/Tessavon"));
}

// A path typed into the panel's path box and entered, as the keyboard does it.
void enter_typed(BrowserPanel& panel, const std::string& path) {
    // The limit of ten steps turns a path box that never gets the focus into a failed assertion
    // instead of an endless loop.
    for (int i = 0; i < 10 && !panel.path_focused(); ++i) panel.key(BrowserKey::next);
    ASSERT_TRUE(panel.path_focused());
    panel.set_typed(path);
    panel.key(BrowserKey::activate);
}

TEST_F(FileBrowserTest, ThePlaceHighlightFollowsTheOpenFolder) {
    fs::create_directories(scratch_ / "media/USB/Games");
    BrowserPanel panel(folder_request(home_ / "Discs"), home_, browser_places(home_, {scratch_ / "media"}));
    struct Case {
        fs::path folder;
        int place;  // Home, File system, USB
    };
    // The closest place containing the folder wins: Discs lies under both / and home, yet gives 0.
    // The media folder is above USB, not inside it, so only the file system fits.
    for (const Case& c : {Case{home_ / "Discs", 0}, Case{"/", 1}, Case{scratch_ / "media/USB/Games", 2},
                          Case{scratch_ / "media", 1}, Case{home_, 0}}) {
        // The first case is open from the start, so no path is entered for it.
        if (panel.browser().folder() != c.folder) {
            // A failed ASSERT in the helper only returns from the helper; this wrapper ends the
            // test as well.
            ASSERT_NO_FATAL_FAILURE(enter_typed(panel, c.folder.string()));
        }
        EXPECT_EQ(panel.browser().folder(), c.folder);
        EXPECT_EQ(panel.place_selected(), c.place) << c.folder;
    }
}

}  // namespace
}  // namespace tessavon::setup::sdl_view
