// The check of an installation against its two manifests: which owned files changed or went missing, what is
// not looked at, how it reports and stops.
#include "install/installation_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/sha256.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using testing_support::ScratchFolder;

// A small Steam Deck installation as setup writes it: two program files, three data files, both manifests.
class InstalledFolder {
public:
    // Builds the tree and its manifests in one pass: record() writes each file and returns its
    // entry, so the sizes and digests listed are those of the files on disk until a case changes
    // one.
    InstalledFolder() {
        Json files = Json::array();
        for (const auto& [path, content] : program_files) files.push_back(record(folder(), path, content));
        Json assets = Json::array();
        // Asset paths are relative to the data folder, not to the installation. The check reports
        // them from the installation folder, so the entry "textures/a.bmp" comes back as
        // "data/textures/a.bmp".
        for (const auto& [path, content] : data_files) assets.push_back(record(folder() / "data", path, content));
        Json metadata = {{"format", 1},
                         {"product", "TessavonNative"},
                         {"version", "0.1.0"},
                         {"platform", "steamdeck"},
                         {"source", Json::object()},
                         {"files", files},
                         {"shortcuts", Json::array()}};
        write_file(folder() / "installation.json", to_json_text(metadata));
        Json manifest = {{"format", 1},           {"layout_version", 2},
                         {"game", "SLUS_990.77"}, {"source", Json::object()},
                         {"assets", assets},      {"deferred", Json::array()}};
        write_file(folder() / "data/manifest.json", to_json_text(manifest));
    }

    fs::path folder() const { return scratch_ / "Tessavon"; }

    // Reads a manifest, lets the caller change the parsed document and writes it back as valid
    // JSON. A case can so alter one key while the rest stays as setup wrote it.
    void edit_json(const fs::path& file, const std::function<void(Json&)>& edit) const {
        Json document = read_json_file(file);
        edit(document);
        write_file(file, to_json_text(document));
    }

    static constexpr std::pair<const char*, const char*> program_files[] = {{"tessavon", "the runtime"},
                                                                            {"lib/libgame.so", "a library"}};
    // The movie is empty on purpose: its entry has 0 bytes and the digest of no content, which
    // must pass as intact and still show a change once the file holds one byte.
    static constexpr std::pair<const char*, const char*> data_files[] = {
        {"textures/a.bmp", "BM picture"}, {"text/menu.tsv", "MENU\tline"}, {"media/movies/intro.mp4", ""}};

private:
    // Writes the file as well as describing it, so a call is needed for each file that should
    // exist. The digest covers the same content that was written.
    static Json record(const fs::path& base, const std::string& path, const std::string& content) {
        write_file(base / path, content);
        return {{"path", path}, {"bytes", content.size()}, {"sha256", sha256_hex(as_bytes(content))}};
    }

    ScratchFolder scratch_;
};

// One change to a fresh installation and the answer expected for it. The lists are compared as
// vectors, so the order of the paths counts as well as the paths.
struct Case {
    const char* name;
    std::function<void(const InstalledFolder&)> change;
    Platform platform = Platform::steamdeck;
    bool installed = true;
    std::vector<std::string> changed;
    std::vector<std::string> missing;
};

TEST(CheckInstallation, FindsTheOwnedFilesThatChangedOrWentMissingAndNothingElse) {
    const Platform deck = Platform::steamdeck;
    const Case cases[] = {
        {"intact, with the player's own files beside the owned ones",
         [](const InstalledFolder& f) {
             // Neither file is listed in a manifest, so neither may show up in the answer, though
             // one of them lies inside the data folder.
             write_file(f.folder() / "data/saves/slot1.sav", "a save");
             write_file(f.folder() / "notes.txt", "mine");
         },
         deck,
         true,
         {},
         {}},
        {"a data file's last byte changed",
         [](const InstalledFolder& f) { write_file(f.folder() / "data/textures/a.bmp", "BM picturE"); },
         deck,
         true,
         {"data/textures/a.bmp"},
         {}},
        {"an empty data file that grew",
         [](const InstalledFolder& f) { write_file(f.folder() / "data/media/movies/intro.mp4", "x"); },
         deck,
         true,
         {"data/media/movies/intro.mp4"},
         {}},
        {"a program file and a data file deleted, another program file changed",
         [](const InstalledFolder& f) {
             // The two deletions come from different manifests. The expected list has the program
             // file first and the data file after it, which fixes the order of reporting.
             fs::remove(f.folder() / "lib/libgame.so");
             fs::remove(f.folder() / "data/text/menu.tsv");
             write_file(f.folder() / "tessavon", "a patched runtime");
         },
         deck,
         true,
         {"tessavon"},
         {"lib/libgame.so", "data/text/menu.tsv"}},
        {"a folder where a data file was",
         [](const InstalledFolder& f) {
             // Something still stands at the path but is not a file, and that is expected under
             // changed, not under missing.
             fs::remove(f.folder() / "data/text/menu.tsv");
             fs::create_directories(f.folder() / "data/text/menu.tsv");
         },
         deck,
         true,
         {"data/text/menu.tsv"},
         {}},
        {"the whole data folder deleted: its manifest lists nothing",
         [](const InstalledFolder& f) { fs::remove_all(f.folder() / "data"); },
         deck,
         true,
         {},
         {}},
        {"a path listed twice is one file",
         [](const InstalledFolder& f) {
             // Repeats the first asset, textures/a.bmp, at the end of the list. With the file
             // deleted, two entries lead to one missing path, not two.
             f.edit_json(f.folder() / "data/manifest.json", [](Json& m) { m["assets"].push_back(m["assets"][0]); });
             fs::remove(f.folder() / "data/textures/a.bmp");
         },
         deck,
         true,
         {},
         {"data/textures/a.bmp"}},
        {"a data manifest of another layout is not looked into",
         [](const InstalledFolder& f) {
             // The deleted picture must go unreported, because entries of another layout are not
             // compared with the disk. The installation itself still counts as installed.
             f.edit_json(f.folder() / "data/manifest.json", [](Json& m) { m["layout_version"] = 1; });
             fs::remove(f.folder() / "data/textures/a.bmp");
         },
         deck,
         true,
         {},
         {}},
        {"the other version asked", [](const InstalledFolder&) {}, Platform::windows, false, {}, {}},
        {"metadata without a platform is the Windows version's",
         [](const InstalledFolder& f) {
             // Without the key the folder answers to Platform::windows. The deleted program file
             // proves that the entries were really compared and not just skipped.
             f.edit_json(f.folder() / "installation.json", [](Json& m) { m.erase("platform"); });
             fs::remove(f.folder() / "tessavon");
         },
         Platform::windows,
         true,
         {},
         {"tessavon"}},
        {"another product's metadata",
         [](const InstalledFolder& f) {
             f.edit_json(f.folder() / "installation.json", [](Json& m) { m["product"] = "Other"; });
         },
         deck,
         false,
         {},
         {}},
        {"an interrupted installation's journal",
         [](const InstalledFolder& f) {
             // The journal alone makes the answer "not installed". The deleted runtime would
             // otherwise be listed as missing, so the empty lists show that the files are not
             // judged in this state.
             write_file(f.folder() / ".tessavon-setup.journal", "{}");
             fs::remove(f.folder() / "tessavon");
         },
         deck,
         false,
         {},
         {}},
        {"no installation metadata",
         [](const InstalledFolder& f) { fs::remove(f.folder() / "installation.json"); },
         deck,
         false,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a deletion in one cannot leak into the next.
        InstalledFolder installed;
        c.change(installed);
        const InstallationCheck check = check_installation(installed.folder(), c.platform, Report{});
        EXPECT_EQ(check.installed, c.installed);
        EXPECT_EQ(check.changed, c.changed);
        EXPECT_EQ(check.missing, c.missing);
        // intact() follows from the two lists alone. For a folder with no installation both are
        // empty and it is true, so a caller has to look at installed as well.
        EXPECT_EQ(check.intact(), c.changed.empty() && c.missing.empty());
    }
}

TEST(CheckInstallation, ReportsTheShareReadUpToAllOfItAndStopsWhenCancelled) {
    InstalledFolder installed;
    // Lets the callback be called from several threads at once. The order of the calls is then not
    // fixed, which is why the shares are sorted before they are judged.
    std::mutex mutex;
    std::vector<int> shares;
    Report report;
    report.callback = [&](const std::u16string&, int value) {
        std::lock_guard lock(mutex);
        shares.push_back(value);
    };
    check_installation(installed.folder(), Platform::steamdeck, report);
    ASSERT_FALSE(shares.empty());
    std::sort(shares.begin(), shares.end());
    // adjacent_find sees equal neighbours only, so this depends on the sort above. Shares 40, 70,
    // 40 would pass unsorted, but as 40, 40, 70 they fail.
    EXPECT_EQ(std::adjacent_find(shares.begin(), shares.end()), shares.end()) << "each share is reported once";
    // A share of 0 is not reported, and the highest one has to be exactly 100.
    EXPECT_GT(shares.front(), 0);
    EXPECT_EQ(shares.back(), 100);

    // The flag is set before the call, so the outcome does not depend on how fast the small files
    // are read.
    std::atomic<bool> cancel{true};
    report.cancel = &cancel;
    EXPECT_THROW(check_installation(installed.folder(), Platform::steamdeck, report), Cancelled);
}

TEST(CheckInstallation, UnreadableManifestsFailWithTheirOwnErrors) {
    InstalledFolder broken_metadata;
    // The text breaks off after the first key. The JSON library's own exception has to reach the
    // caller, rather than an answer that nothing is installed.
    write_file(broken_metadata.folder() / "installation.json", "{\"format\": 1,");
    EXPECT_THROW(check_installation(broken_metadata.folder(), Platform::steamdeck, Report{}), Json::parse_error);

    // Here the manifest is valid JSON, but its second asset, text/menu.tsv, has lost its size. The
    // missing key surfaces as the JSON library's out_of_range, not as a changed file.
    InstalledFolder unlisted_bytes;
    unlisted_bytes.edit_json(unlisted_bytes.folder() / "data/manifest.json",
                             [](Json& m) { m["assets"][1].erase("bytes"); });
    EXPECT_THROW(check_installation(unlisted_bytes.folder(), Platform::steamdeck, Report{}), Json::out_of_range);
}

}  // namespace
}  // namespace tessavon::setup
