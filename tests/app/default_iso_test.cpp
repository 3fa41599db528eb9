// The default disc image: the places searched, their order, and what counts as found.
#include "app/default_iso.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

// The test runs in a working folder of its own; the executable's folders (the build's bin/ and the build folder)
// hold no disc image.
class DefaultIsoTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override { fs::current_path(previous_); }

    fs::path previous_;
    testing_support::ScratchFolder scratch_;
    fs::path folder_ = scratch_.path();  // canonical: what the working folder reads back as
};

TEST_F(DefaultIsoTest, NoImageAnywhereGivesAnEmptyPath) {
    EXPECT_EQ(find_default_iso(), fs::path());
}

TEST_F(DefaultIsoTest, TheSourcesFolderComesBeforeAnImageBesideIt) {
    write_file(folder_ / "Tessavon.iso", std::string("beside"));
    EXPECT_EQ(find_default_iso(), fs::absolute(folder_ / "Tessavon.iso"));
    write_file(folder_ / "sources" / "iso" / "Tessavon.iso", std::string("in sources"));
    fs::path found = find_default_iso();
    EXPECT_TRUE(found.is_absolute());
    EXPECT_EQ(found, folder_ / "sources" / "iso" / "Tessavon.iso");
}

TEST_F(DefaultIsoTest, OnlyARegularFileCountsAndLinksAreFollowed) {
    fs::create_directories(folder_ / "sources" / "iso" / "Tessavon.iso");  // a folder of that name
    write_file(folder_ / "real.iso", std::string("disc"));
    fs::create_symlink(folder_ / "real.iso", folder_ / "Tessavon.iso");
    EXPECT_EQ(find_default_iso(), folder_ / "Tessavon.iso");
}

TEST_F(DefaultIsoTest, AFolderThatIsAFileOrALinkToNothingIsNotFound) {
    write_file(folder_ / "sources", std::string("not a folder"));
    fs::create_symlink(folder_ / "gone.iso", folder_ / "Tessavon.iso");
    EXPECT_EQ(find_default_iso(), fs::path());
}

TEST_F(DefaultIsoTest, AStatusFailureOtherThanNotFoundIsAFileSystemError) {
    fs::create_symlink("Tessavon.iso", folder_ / "Tessavon.iso");  // a loop
    try {
        find_default_iso();
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("status"), std::string::npos) << error.what();
        EXPECT_EQ(error.path1(), folder_ / "Tessavon.iso");
    }
}

}  // namespace
}  // namespace tessavon::setup
