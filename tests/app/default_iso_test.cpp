// The default disc image: the places searched, their order, and what counts as found.
#include "app/default_iso.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "core/report.h"
#include "install/perform_install.h"
#include "support/error_message.h"
#include "support/build_outputs.h"
#include "support/child_run.h"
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

// The executable's folder and its parent come before the working folder; a copy of setup in a folder of its
// own shows which image an installation picked by the disc's own message for it.
TEST_F(DefaultIsoTest, TheExecutablesFolderThenItsParentThenTheWorkingFolder) {
    fs::path kit = folder_ / "kit";
    fs::path program = kit / "bin" / "tessavon-setup";
    fs::create_directories(program.parent_path());
    fs::copy_file(testing_support::setup_program, program);
    fs::path working = folder_ / "working";
    const std::string empty_image;  // each kind of image fails the disc check with its own message
    const std::string not_an_image(100000, 'x');
    write_file(kit / "bin" / "Tessavon.iso", empty_image);
    write_file(kit / "Tessavon.iso", not_an_image);
    write_file(working / "Tessavon.iso", empty_image);

    auto installation_message = [&] {
        fs::path report = folder_ / "report.json";
        testing_support::ChildRun run = testing_support::run_child(
            program, {"--install", "--destination", (folder_ / "destination").string(), "--report", report.string()},
            working);
        EXPECT_EQ(run.exit_code, 1u);
        return std::string(read_json_file(report).at("error"));
    };
    std::string empty_message = installation_message();
    EXPECT_NE(empty_message, "--install requires an ISO and --destination");
    fs::remove(kit / "bin" / "Tessavon.iso");
    std::string parent_message = installation_message();
    EXPECT_NE(parent_message, empty_message);
    fs::remove(kit / "Tessavon.iso");
    EXPECT_EQ(installation_message(), empty_message);
    fs::remove(working / "Tessavon.iso");
    EXPECT_EQ(installation_message(), "--install requires an ISO and --destination");
}

// An image beside the executable is found even when the working folder has gone: it is asked for only when needed.
TEST_F(DefaultIsoTest, AnImageBesideTheExecutableIsFoundWhenTheWorkingFolderHasGone) {
    fs::path program = folder_ / "kit" / "tessavon-setup";
    fs::create_directories(program.parent_path());
    fs::copy_file(testing_support::setup_program, program);
    write_file(folder_ / "kit" / "Tessavon.iso", std::string());
    fs::path gone = folder_ / "gone";
    fs::create_directories(gone);
    fs::path report = folder_ / "report.json";
    const std::string command = "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec '" +
                                program.string() + "' --install --destination '" + (folder_ / "game").string() +
                                "' --report '" + report.string() + "'";
    testing_support::ChildRun run = testing_support::run_child("/bin/sh", {"-c", command}, folder_);
    EXPECT_EQ(run.exit_code, 1u) << run.output;
    // The empty image beside setup was taken, and failed the disc check, which never reads the working folder.
    InstallOptions options;
    options.iso_path = folder_ / "kit" / "Tessavon.iso";
    options.destination = folder_ / "game";
    EXPECT_EQ(read_json_file(report).at("error"), testing_support::failure_message([&] {
                  perform_install(options, Report{});
              }));
}

}  // namespace
}  // namespace tessavon::setup
