// The demo disc command: an image the reader accepts, and an asset plan that describes exactly that image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "core/files.h"
#include "core/sha256.h"
#include "disc/disc.h"
#include "disc/game_archive.h"
#include "disc_fixture.h"

namespace tessavon::setup {
namespace {

using testing::TemporaryFolder;

// The result is the raw status of std::system, so 0 is the only value the tests read as success.
// The arguments go into a shell command line as they are, which means callers must pass paths
// through quoted(). Both output streams are discarded, so a failed run leaves nothing but the
// status.
int run_demo_disc(const std::string& arguments) {
    std::string command = std::string(TESSAVON_BIN_DIR) + "/tessavon-demo-disc " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Single quotes make the shell take the path as one word even when it has spaces. The path itself
// must hold no single quote.
std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Turns the plan's "member" text into names: the part from the first ": " on is cut off, and the
// rest is split at " + ". For example "one.hd + one.bd: x" gives {"one.hd", "one.bd"}. Text with
// neither mark comes back whole as one name, and empty text gives one empty name.
std::vector<std::string> member_names(std::string member) {
    member = member.substr(0, member.find(": "));
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
        std::size_t plus = member.find(" + ", start);
        // For the last name plus is npos, and the huge count npos - start is cut by substr to what
        // is left of the text.
        names.push_back(member.substr(start, plus - start));
        if (plus == std::string::npos) return names;
        start = plus + 3;
    }
}

// A line break at the end of the text adds no row, and an empty line gives a row without fields. A
// tab at the end of a line adds no empty field, so the field counts checked later do not count
// one.
std::vector<std::vector<std::string>> tsv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// The command runs anew for each test of this fixture, into a folder of its own. The tests then
// read digest_ and plan_ and open the image with that digest.
class DemoDiscCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test works on missing
        // output. The command must finish before the two reads below.
        ASSERT_EQ(run_demo_disc("--out " + quoted(folder_.path()) + " --root-dir " + quoted(folder_ / "root")), 0);
        // The text is kept untrimmed, so the check for 64 characters also rules out a line break
        // at the end of the file.
        digest_ = std::string(as_text(read_file(folder_ / "elf_sha256.txt")));
        plan_ = read_json_file(folder_ / "plan.json");
    }

    TemporaryFolder folder_;
    std::string digest_;
    Json plan_;
};

TEST_F(DemoDiscCommand, WritesADigestTheImageValidatesAgainst) {
    ASSERT_EQ(digest_.size(), 64u);
    EXPECT_EQ(digest_.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Opening is a check in itself: a digest that does not match the executable makes the
    // constructor throw, which fails the test.
    Disc disc(folder_ / "Tessavon.iso", digest_);
    EXPECT_EQ(sha256_hex(disc.executable()), digest_);
    EXPECT_GE(disc.archive_files().size(), 24u);
    std::set<std::string> folders;
    for (const auto& [path, extent] : disc.archive_files()) {
        EXPECT_TRUE(path.starts_with("/archive/")) << path;
        // Cuts the path at its last slash, so "/archive/data/a.bin" counts towards
        // "/archive/data".
        folders.insert(path.substr(0, path.rfind('/')));
    }
    EXPECT_GE(folders.size(), 4u);
}

TEST_F(DemoDiscCommand, WritesThePlanOfTheImage) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : plan_.items()) keys.push_back(key);
    // Comparing vectors fixes the order of the keys as well as their names; a missing, extra or
    // moved key fails.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "layout_version", "game", "source", "assets", "deferred",
                                              "recipe_version", "catalog", "resource_catalog"}));
    EXPECT_EQ(plan_.at("game"), "SLUS_990.77");
    EXPECT_EQ(plan_.at("source").at("iso_bytes"), std::filesystem::file_size(folder_ / "Tessavon.iso"));
    EXPECT_EQ(plan_.at("source").at("elf_sha256"), digest_);
    // Parsing the file and serializing it again must give the same bytes, which ties the file to
    // the exact layout of to_json_text.
    EXPECT_EQ(to_json_text(plan_), std::string(as_text(read_file(folder_ / "plan.json"))));

    Disc disc(folder_ / "Tessavon.iso", digest_);
    std::set<std::string> paths;
    std::map<std::string, int> catalog_kinds;
    std::size_t archive_members = 0, compound = 0;
    for (const Json& asset : plan_.at("assets")) {
        std::vector<std::string> asset_keys;
        for (const auto& [key, value] : asset.items()) asset_keys.push_back(key);
        // Guards the begin() + 3 below, which needs at least three keys.
        ASSERT_GE(asset_keys.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(asset_keys.begin(), asset_keys.begin() + 3),
                  (std::vector<std::string>{"path", "archive", "member"}));
        EXPECT_FALSE(asset.contains("bytes") || asset.contains("sha256"));
        std::string path = asset.at("path");
        EXPECT_TRUE(paths.insert(path).second) << "installed twice: " << path;

        std::string archive = asset.at("archive");
        if (archive == "OS.FAT") {
            // Assets with OS.FAT as their source are only counted by conversion here; the check
            // after the loop wants one of each catalog and no other kind.
            ++catalog_kinds[asset.at("conversion")];
            continue;
        }
        // The boot executable is a source of its own, not a game file.
        if (archive == "SLUS_990.77") continue;
        ASSERT_TRUE(archive.starts_with("/archive/")) << archive;
        Bytes file = disc.read_archive_file(archive);
        std::vector<std::string> names = member_names(asset.at("member"));
        // The bool adds 0 or 1: an asset counts as compound when it names several members or has
        // text after ": ".
        compound += names.size() > 1 || asset.at("member").get<std::string>().find(": ") != std::string::npos;
        if (archive.ends_with(".a")) {
            // A ".a" file is split so that each planned name can be looked up inside it. For other
            // files the only valid name is the file's own, "a.bin" for "/archive/data/a.bin".
            ArchiveMembers members = parse_archive(file);
            for (const std::string& name : names) EXPECT_TRUE(members.contains(name)) << archive << ":" << name;
            ++archive_members;
        } else {
            EXPECT_EQ(names, std::vector<std::string>{archive.substr(archive.rfind('/') + 1)});
        }
    }
    EXPECT_EQ(catalog_kinds, (std::map<std::string, int>{{"resource-catalog-v1", 1}, {"script-catalog-v1", 1}}));
    // These lower bounds keep the loop above from passing on a plan that hardly reaches its
    // archive and compound branches.
    EXPECT_GT(archive_members, 10u);
    EXPECT_GT(compound, 1u);
}

// Builds the file rows anew from the plan's assets and compares them with the rows of the resource
// catalog, then checks the program catalog against the image.
TEST_F(DemoDiscCommand, CatalogsFollowTheirTableRules) {
    std::string text = plan_.at("resource_catalog");
    // Checked on the raw text because tsv_rows gives the same rows with or without the last line
    // break.
    ASSERT_TRUE(text.ends_with("\n"));
    std::vector<std::vector<std::string>> rows = tsv_rows(text);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"TESSAVON_RESOURCE_CATALOG", "1"}));

    // Every disc asset's member names, as rows the catalog must hold.
    std::multiset<std::vector<std::string>> expected_files;
    for (const Json& asset : plan_.at("assets")) {
        std::string archive = asset.at("archive");
        if (!archive.starts_with("/archive/")) continue;
        for (const std::string& name : member_names(asset.at("member"))) {
            // substr(9) drops "/archive/", so "/archive/sound/b.a" becomes "sound/b.a". An asset
            // without a conversion is expected to be listed as "raw".
            expected_files.insert(
                {"file", archive.substr(9), name, asset.value("conversion", "raw"), asset.at("path")});
        }
    }
    // A multiset keeps repeats, so a row written twice fails the comparison, while the order of
    // file rows within an archive stays free.
    std::multiset<std::vector<std::string>> files;
    std::string current_archive, previous_archive;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        if (row[0] == "archive") {
            ASSERT_EQ(row.size(), 3u);
            EXPECT_EQ(row[2], "1");
            // The strict comparison demands rising archive names and so refuses a repeated archive
            // row too. The name starts out empty, which also refuses an empty first name.
            EXPECT_LT(previous_archive, row[1]);
            previous_archive = current_archive = row[1];
        } else {
            ASSERT_EQ(row.size(), 5u);
            EXPECT_EQ(row[0], "file");
            // File rows must directly follow the row of their own archive, or other file rows of
            // it.
            EXPECT_EQ(row[1], current_archive);
            files.insert(row);
        }
    }
    EXPECT_EQ(files, expected_files);

    const Json& catalog = plan_.at("catalog");
    EXPECT_EQ(catalog.at("format"), 1);
    ASSERT_FALSE(catalog.at("programs").empty());
    bool non_ascii = false;
    Disc disc(folder_ / "Tessavon.iso", digest_);
    for (const Json& program : catalog.at("programs")) {
        EXPECT_EQ(program.at("sha256"), sha256_hex(disc.read_archive_file(program.at("archive"))));
        // The loop variable is unsigned because a plain char may be signed and would then never
        // reach 0x80. At least one program name must hold such a byte.
        for (unsigned char c : program.at("program").get<std::string>()) non_ascii |= c >= 0x80;
    }
    EXPECT_TRUE(non_ascii);
}

TEST_F(DemoDiscCommand, WritesTheRootFilesOfTheImageAsPlainFiles) {
    Disc disc(folder_ / "Tessavon.iso", digest_);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "root")) {
        std::string name = entry.path().filename().string();
        written.insert(name);
        // at() throws for a written file that the image does not have, so this loop covers extra
        // files and wrong content.
        Extent extent = disc.root_files().at(name);
        EXPECT_EQ(read_file(entry.path()), disc.read_extent(extent.offset, extent.size)) << name;
    }
    // Each written name was found in the image and names in a folder are distinct, so equal counts
    // mean that no root file was left out.
    EXPECT_EQ(written.size(), disc.root_files().size());
}

TEST(DemoDisc, IsTheSameForOneSeedAndDiffersAcrossSeeds) {
    TemporaryFolder folder;
    ASSERT_EQ(run_demo_disc("--seed 5 --out " + quoted(folder / "a")), 0);
    // The options come in the other order here, so equal output also shows that their order does
    // not matter.
    ASSERT_EQ(run_demo_disc("--out " + quoted(folder / "b") + " --seed 5"), 0);
    ASSERT_EQ(run_demo_disc("--out " + quoted(folder / "c") + " --seed 6"), 0);
    for (const char* name : {"Tessavon.iso", "plan.json", "elf_sha256.txt"}) {
        EXPECT_EQ(read_file(folder / "a" / name), read_file(folder / "b" / name)) << name;
    }
    EXPECT_NE(read_file(folder / "a" / "elf_sha256.txt"), read_file(folder / "c" / "elf_sha256.txt"));
}

TEST(DemoDisc, RefusesABadCommandLine) {
    TemporaryFolder folder;
    // The cases are a missing output folder, options without their value, a negative seed and an
    // unknown option. Any status other than 0 counts as a refusal.
    for (std::string arguments : {"", "--seed 5", "--out", "--out x --seed", "--out x --seed -1", "--out x --fast"}) {
        EXPECT_NE(run_demo_disc(arguments), 0) << arguments;
    }
}

}  // namespace
}  // namespace tessavon::setup
