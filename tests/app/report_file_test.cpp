// Report files: the exact layout, created folders, replaced files, and text that JSON cannot hold.
#include "app/report_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds this fixture anew for each test, so no test sees a file that another one
// wrote.
class ReportFileTest : public ::testing::Test {
protected:
    // The std::string copies the text before the temporary from read_file is destroyed at the end
    // of the statement.
    static std::string text_of(const fs::path& path) { return std::string(as_text(read_file(path))); }

    testing_support::ScratchFolder scratch_;
    // Must stay declared after scratch_, which its initializer uses.
    fs::path folder_ = scratch_ / "reports";  // not made yet
};

TEST_F(ReportFileTest, OneKeyPerLineIndentedByTwoWithOneFinalLineFeed) {
    Json report = Json::object();
    // Keys must come out in insertion order: sorting would put elf_sha256 before iso_bytes.
    report["iso_bytes"] = 1234567u;
    report["elf_sha256"] = "ab";
    report["game"] = "SLUS_990.77";
    report["nested"] = Json::array({1, "Tessavon – ü"});
    report["success"] = true;
    fs::path path = folder_ / "missing" / "folders" / "report.json";
    write_report(path, report);
    EXPECT_EQ(text_of(path),
              "{\n"
              "  \"iso_bytes\": 1234567,\n"
              "  \"elf_sha256\": \"ab\",\n"
              "  \"game\": \"SLUS_990.77\",\n"
              "  \"nested\": [\n"
              "    1,\n"
              "    \"Tessavon – ü\"\n"
              "  ],\n"
              "  \"success\": true\n"
              "}\n");
}

TEST_F(ReportFileTest, AnExistingReportIsReplacedWhole) {
    fs::path path = folder_ / "report.json";
    // The old content is longer than the new report, so overwriting without truncating would leave
    // a tail of x characters.
    write_file(path, std::string(4096, 'x'));
    Json report = Json::object();
    report["success"] = false;
    write_report(path, report);
    EXPECT_EQ(text_of(path), "{\n  \"success\": false\n}\n");
}

TEST_F(ReportFileTest, TextThatIsNotUtf8IsRefusedAndNothingIsWritten) {
    Json report = Json::object();
    // The byte 0xFF cannot occur in UTF-8 text.
    report["error"] = "bad \xFF byte";
    fs::path path = folder_ / "report.json";
    EXPECT_THROW(write_report(path, report), nlohmann::json::type_error);
    // Serializing has to fail before the file is opened, or an empty report would remain.
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace tessavon::setup
