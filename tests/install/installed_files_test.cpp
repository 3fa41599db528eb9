// Ownership manifests and the ownership tests, on real folders with a real package.
#include "install/installed_files.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/error.h"
#include "core/files.h"
#include "core/sha256.h"
#include "package/compression_buffer.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// Appends the lowest byte first and always eight bytes: 0x0102 becomes 02 01 followed by six zero
// bytes.
void append_u64le(Bytes& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// One stored (uncompressed) chunk in the compression framing.
Bytes stored_buffer(std::string_view content) {
    // The order of the appends is the layout of the header: signature, the single-byte fields,
    // then two 64-bit sizes. The one chunk follows with its own 32-bit size and the plain bytes.
    Bytes buffer(compression_signature.begin(), compression_signature.end());
    buffer.push_back(compression_header_bytes);
    buffer.push_back(0);
    buffer.push_back(0);
    buffer.push_back(compression_algorithm_xpress_huffman);
    // The length goes in twice here and a third time before the content. The chunk is stored as it
    // is, so its size equals the size of the content.
    append_u64le(buffer, content.size());
    append_u64le(buffer, content.size());
    // The check is computed from the header, so it can be filled in only after both sizes are
    // there. It also has to come before the chunk is appended, as the buffer holds nothing but the
    // header at this point.
    buffer[compression_check_offset] = compression_header_check(buffer);
    append_u32le(buffer, static_cast<std::uint32_t>(content.size()));
    buffer.insert(buffer.end(), content.begin(), content.end());
    return buffer;
}

using Members = std::vector<std::pair<std::string, std::string>>;

// Builds a whole package in memory: the mark, a 32-bit member count, then for each member its path
// length, content size, stored size, digest, path and stored bytes. Members keep the order of the
// list given.
Bytes package_bytes(const Members& members) {
    Bytes package = to_bytes(as_bytes("TVSETUP1"));
    append_u32le(package, static_cast<std::uint32_t>(members.size()));
    for (const auto& [path, content] : members) {
        Bytes stored = stored_buffer(content);
        append_u32le(package, static_cast<std::uint32_t>(path.size()));
        append_u64le(package, content.size());
        append_u64le(package, stored.size());
        // The digest is of the unpacked content, not of the stored buffer. It goes in as 64
        // hexadecimal characters, a fixed length, so no size is written for it.
        std::string digest = sha256_hex(as_bytes(content));
        package.insert(package.end(), digest.begin(), digest.end());
        package.insert(package.end(), path.begin(), path.end());
        package.insert(package.end(), stored.begin(), stored.end());
    }
    return package;
}

// A platform gets its own members and the shared ones, and the first two folders of the path fall
// away: program/shared/licenses/LICENSE.txt is installed as licenses/LICENSE.txt. The recipe is
// not installed as a program file.
const Members runtime_members = {
    {"recipe.json", "{}"},
    {"program/windows/tessavon.exe", "windows runtime"},
    {"program/linux/tessavon", "linux runtime"},
    {"program/linux/lib/libtessavon.so", "linux library"},
    {"program/shared/licenses/LICENSE.txt", "shared licence"},
};

std::string digest_of(std::string_view text) {
    return sha256_hex(as_bytes(text));
}

// Describes a picture the way a converter's record would, with size and digest taken from the
// content given. Width and height are there to show that they do not reach the installed manifest,
// while alpha does.
Json asset_record(const std::string& path, const std::string& content) {
    Json asset = Json::object();
    asset["path"] = path;
    asset["archive"] = "/archive/PICTURES.a";
    asset["member"] = "m";
    asset["bytes"] = content.size();
    asset["sha256"] = digest_of(content);
    asset["conversion"] = "texture-bmp-v1";
    asset["width"] = 4;
    asset["height"] = 2;
    asset["alpha"] = true;
    return asset;
}

Json identity() {
    return Json::parse(R"({"iso_bytes": 1024, "elf_sha256": "00"})");
}

// A manifest that the data folder check accepts. Tests replace single keys in it, so that a
// refusal can have just one cause.
Json data_manifest(const Json& assets) {
    Json manifest = Json::object();
    manifest["format"] = 1;
    manifest["layout_version"] = 2;
    manifest["game"] = "SLUS_990.77";
    manifest["source"] = identity();
    manifest["assets"] = assets;
    manifest["deferred"] = Json::array();
    return manifest;
}

// An empty platform leaves the key out altogether, which is read as a Windows installation. It
// does not write an empty string.
Json metadata_with(const std::string& platform, const Json& files) {
    Json metadata = Json::object();
    metadata["format"] = 1;
    metadata["product"] = "TessavonNative";
    metadata["version"] = "0.1.0";
    if (!platform.empty()) metadata["platform"] = platform;
    metadata["source"] = identity();
    metadata["files"] = files;
    return metadata;
}

Json file_record(const std::string& path, const std::string& content) {
    Json file = Json::object();
    file["path"] = path;
    file["bytes"] = content.size();
    file["sha256"] = digest_of(content);
    return file;
}

// One installation folder with a package, options and a report: the pieces InstalledFiles refers to.
struct Installation {
    // The InstalledFiles made by files() refers to these members, so the Installation has to
    // outlive it.
    ScratchFolder folder;
    SetupPackage package;
    InstallOptions options;
    std::atomic<bool> cancel{false};
    Report report;

    explicit Installation(Platform platform = Platform::windows, const Members& members = runtime_members)
        : package(package_bytes(members)) {
        options.platform = platform;
        // The report points at this object's own flag, so setting cancel later reaches an
        // InstalledFiles made earlier. The atomic member also keeps the struct from being copied,
        // which would leave the pointer aimed at the first object.
        report.cancel = &cancel;
    }
    // Each call starts afresh and knows nothing of earlier checks or installs. Tests use a second
    // call to stand for the next run of setup on the same folder.
    InstalledFiles files() const { return InstalledFiles(package, options, folder.path(), report); }
    fs::path data(const std::string& path) const { return folder / "data" / path; }
};

}  // namespace

// Each case prepares a folder that must be refused and then compares the whole tree before and
// after, so a check that fails after changing something is caught as well.
TEST(InstallationMetadata, ExistingMetadataIsCheckedBeforeAnythingChanges) {
    struct Case {
        std::string name;
        Platform platform;
        std::function<void(Installation&)> prepare;
        std::string message;
    };
    auto write_metadata = [](const Json& metadata) {
        // The document is captured by value, because the returned function runs long after the
        // argument is gone.
        return [metadata](Installation& s) { write_file(s.folder / "installation.json", to_json_text(metadata)); };
    };
    Json wrong_product = metadata_with("windows", Json::array());
    wrong_product["product"] = "Other";
    Json wrong_format = metadata_with("windows", Json::array());
    wrong_format["format"] = 2;
    Json no_product = metadata_with("windows", Json::array());
    no_product.erase("product");
    std::vector<Case> cases = {
        {"metadata is a link", Platform::windows,
         [](Installation& s) {
             // The link leads to metadata that would be accepted in place, so only the link itself
             // can be the reason for the refusal.
             put_file(s.folder / "elsewhere.json", to_json_text(metadata_with("windows", Json::array())));
             fs::create_symlink(s.folder / "elsewhere.json", s.folder / "installation.json");
         },
         "Installation metadata is a symbolic link or junction"},
        {"other product", Platform::windows, write_metadata(wrong_product), "Unrecognized installation metadata"},
        {"other format", Platform::windows, write_metadata(wrong_format), "Unrecognized installation metadata"},
        {"no product key", Platform::windows, write_metadata(no_product), "key 'product' not found"},
        {"not JSON", Platform::windows, [](Installation& s) { put_file(s.folder / "installation.json", "{"); },
         "parse error"},
        {"other platform", Platform::windows, write_metadata(metadata_with("steamdeck", Json::array())),
         "This folder belongs to another platform. Choose a separate destination folder."},
        {"no platform key is windows", Platform::steamdeck, write_metadata(metadata_with("", Json::array())),
         "This folder belongs to another platform. Choose a separate destination folder."},
        {"steam deck executable beside a windows installation", Platform::windows,
         [](Installation& s) { put_file(s.folder / "tessavon", "x"); },
         "This folder contains the other platform's executable. Choose a separate destination folder."},
        {"windows executable beside a steam deck installation", Platform::steamdeck,
         [](Installation& s) { put_file(s.folder / "tessavon.exe", "x"); },
         "This folder contains the other platform's executable. Choose a separate destination folder."},
    };
    // Files the commit would delete as obsolete program files, though they are not program files at all.
    for (const char* path : {"data/manifest.json", "data", "Data/music/a.wav", "installation.json",
                             ".tessavon-setup.lock", ".tessavon-setup.journal"}) {
        // Each path is tried in metadata that is otherwise valid. "Data/music/a.wav" shows that a
        // capital letter does not get a path past the rule for the data folder.
        cases.push_back({std::string("files name ") + path, Platform::windows,
                         write_metadata(metadata_with("windows", Json::array({file_record(path, "x")}))),
                         "Unrecognized installation metadata"});
    }
    for (const Case& c : cases) {
        Installation setup(c.platform);
        c.prepare(setup);
        // Taken after the preparation, so the prepared files belong to the expected state.
        TreeSnapshot before = snapshot_tree(setup.folder.path());
        InstalledFiles files = setup.files();
        // Looks for the message inside the text instead of comparing it whole, since the JSON
        // library puts words of its own around "parse error" and the missing key.
        EXPECT_NE(failure_message([&] { files.check_existing_metadata(); }).find(c.message), std::string::npos)
            << c.name;
        EXPECT_EQ(snapshot_tree(setup.folder.path()), before) << c.name;
    }

    // The folder is empty and would be fine, but the package holds no program for the Steam Deck.
    // This is refused in the same early check.
    Installation without_runtime(Platform::steamdeck, {{"recipe.json", "{}"}, {"program/windows/tessavon.exe", "w"}});
    InstalledFiles files = without_runtime.files();
    EXPECT_EQ(failure_message([&] { files.check_existing_metadata(); }),
              "The selected runtime is missing from this installer");
}

TEST(InstallationMetadata, PreviousFilesComeFromTheMetadataFirstEntryWinning) {
    Installation setup;
    // An empty folder is a valid start: the check passes without metadata and leaves no previous
    // files.
    InstalledFiles empty = setup.files();
    empty.check_existing_metadata();
    EXPECT_TRUE(empty.previous_files().empty());

    // The first entry for tessavon.exe has the digest of "one", the second that of "two". The
    // first is kept, so three paths come out of four entries.
    Json files = Json::array({file_record("tessavon.exe", "one"), file_record("tessavon.exe", "two"),
                              file_record("licenses/LICENSE.txt", "l"), file_record("database/notes.txt", "d")});
    write_file(setup.folder / "installation.json", to_json_text(metadata_with("", files)));
    InstalledFiles installed = setup.files();
    installed.check_existing_metadata();
    EXPECT_EQ(installed.previous_files(), (std::map<std::string, std::string>{{"database/notes.txt", digest_of("d")},
                                                                              {"licenses/LICENSE.txt", digest_of("l")},
                                                                              {"tessavon.exe", digest_of("one")}}));
}

// A file already at a program path may be replaced in two cases: it equals the new one, or the
// metadata lists it and its digest still matches. The cases cover both, and what falls outside
// them.
TEST(ProgramFiles, OnlyIdenticalOrOwnedUnchangedFilesMayBeReplaced) {
    struct Case {
        std::string name;
        std::function<void(Installation&)> prepare;
        std::string message;  // empty: accepted
    };
    // Writes metadata for one content and puts another on disk. Equal arguments give an owned,
    // unchanged file; different ones give a file edited since it was installed.
    auto listed = [](const std::string& listed_content, const std::string& current) {
        return [=](Installation& s) {
            write_file(
                s.folder / "installation.json",
                to_json_text(metadata_with("windows", Json::array({file_record("tessavon.exe", listed_content)}))));
            put_file(s.folder / "tessavon.exe", current);
        };
    };
    const std::vector<Case> cases = {
        {"empty folder", [](Installation&) {}, ""},
        {"identical file", [](Installation& s) { put_file(s.folder / "tessavon.exe", "windows runtime"); }, ""},
        {"listed with its current digest", listed("old runtime", "old runtime"), ""},
        {"unowned file", [](Installation& s) { put_file(s.folder / "tessavon.exe", "someone's"); },
         "A modified or unowned program file would be overwritten: tessavon.exe"},
        {"edited after installation", listed("old runtime", "edited runtime"),
         "A modified or unowned program file would be overwritten: tessavon.exe"},
        {"folder in the way", [](Installation& s) { fs::create_directories(s.folder / "licenses/LICENSE.txt"); },
         "A program filename is already a directory"},
    };
    for (const Case& c : cases) {
        Installation setup;
        c.prepare(setup);
        InstalledFiles files = setup.files();
        // Has to run before the program file check, because it reads the metadata that says which
        // files are owned. Without it the listed file would look like a stranger's.
        files.check_existing_metadata();
        if (c.message.empty()) {
            EXPECT_NO_THROW(files.check_program_files()) << c.name;
        } else {
            EXPECT_EQ(failure_message([&] { files.check_program_files(); }), c.message) << c.name;
        }
    }
}

TEST(DataFolder, ExistingDataFolderNeedsOurManifestOfThisLayout) {
    struct Case {
        std::string name;
        std::function<void(Installation&)> prepare;
        std::string message;
    };
    // Gives a valid manifest with a single key replaced, so the layout and the game are each
    // tested alone.
    auto manifest_with = [](const std::string& key, const Json& value) {
        return [=](Installation& s) {
            Json manifest = data_manifest(Json::array());
            manifest[key] = value;
            write_file(s.data("manifest.json"), to_json_text(manifest));
        };
    };
    const std::vector<Case> cases = {
        {"no manifest", [](Installation& s) { put_file(s.data("a.wav"), "a"); },
         "Existing data has no Tessavon ownership manifest. Choose a separate folder"},
        {"manifest is a folder", [](Installation& s) { fs::create_directories(s.data("manifest.json")); },
         "Existing data has no Tessavon ownership manifest. Choose a separate folder"},
        {"link inside",
         [](Installation& s) {
             // The manifest is valid, so the refusal must come from the link and not from missing
             // ownership.
             write_file(s.data("manifest.json"), to_json_text(data_manifest(Json::array())));
             fs::create_directory_symlink("/", s.data("audio"));
         },
         "Installation contains a symbolic link or junction"},
        {"link to a file deep inside, among folders",
         [](Installation& s) {
             write_file(s.data("manifest.json"), to_json_text(data_manifest(Json::array())));
             for (const char* name : {"a/one.bmp", "b/c/two.bmp", "b/d/three.bmp", "e/f/g/four.bmp"})
                 put_file(s.data(name), name);
             // The link sits three folders down and points to a file inside the same data folder.
             // It is refused all the same, so where a link leads makes no difference.
             fs::create_symlink(s.data("a/one.bmp"), s.data("e/f/g/link.bmp"));
         },
         "Installation contains a symbolic link or junction"},
        {"other layout", manifest_with("layout_version", 1), "Unsupported previous installed layout"},
        {"other game", manifest_with("game", "SLES_500.00"), "Unsupported previous installed layout"},
    };
    for (const Case& c : cases) {
        Installation setup;
        c.prepare(setup);
        InstalledFiles files = setup.files();
        EXPECT_EQ(failure_message([&] { files.check_existing_data_folder(); }), c.message) << c.name;
    }
}

// A manifest read ahead counts only while the file holds the same text: the one there when the check runs decides,
// however far the read ahead had come when the file changed.
TEST(DataFiles, ManifestReadAheadGivesWayToTheFileAsItIsNow) {
    struct Case {
        std::string name;
        Json ahead;
        Json now;
        std::string message;
    };
    // Differs from the listing in its game, which the folder check refuses. Swapping the two
    // documents therefore changes the outcome, and a stale read would show.
    Json other_game = data_manifest(Json::array());
    other_game["game"] = "SLES_500.00";
    const Json listing = data_manifest(Json::array({asset_record("owned.bmp", "owned")}));
    const std::vector<Case> cases = {
        {"same text", listing, listing, "(nothing thrown)"},
        {"unsupported then, listing now", other_game, listing, "(nothing thrown)"},
        {"listing then, unsupported now", listing, other_game, "Unsupported previous installed layout"},
    };
    for (const Case& c : cases) {
        Installation setup;
        // The file is read ahead twice. The first object, in the inner block, is asked directly
        // and is gone before the file is rewritten; the second is handed to the folder check.
        write_file(setup.data("manifest.json"), to_json_text(c.ahead));
        {
            // The file stays: the text asked for is parsed unless it is the one read, and only the text read ahead
            // in the installed layout comes with its records sorted out.
            ManifestReadAhead ahead(setup.data("manifest.json"));
            const ManifestReadAhead::Parsed parsed = ahead.document(to_json_text(c.now));
            EXPECT_EQ(parsed.document.at("game"), c.now.at("game")) << c.name;
            // In the case "same text" the text asked for is the one read ahead and has the
            // supported layout, so its records come sorted by path. In the other two the texts
            // differ and the document is parsed from the text given.
            ASSERT_EQ(parsed.records.has_value(), c.name == "same text") << c.name;
            if (parsed.records) {
                EXPECT_EQ(parsed.records->at("owned.bmp"), c.now.at("assets").at(0)) << c.name;
            } else {
                EXPECT_EQ(parsed.document, c.now) << c.name;
            }
        }
        ManifestReadAhead ahead(setup.data("manifest.json"));
        // Rewritten while the read ahead may be at any point: not begun, half done or finished.
        // The expected message is the same for all of these, so the test does not depend on
        // timing.
        write_file(setup.data("manifest.json"), to_json_text(c.now));
        InstalledFiles files = setup.files();
        // "(nothing thrown)" is what failure_message returns when the call succeeds, which lets
        // accepted and refused cases share one comparison.
        EXPECT_EQ(failure_message([&] { files.check_existing_data_folder(&ahead); }), c.message) << c.name;
        if (c.message == "(nothing thrown)") {
            EXPECT_EQ(files.previous_assets().at("owned.bmp").at("sha256"), digest_of("owned")) << c.name;
        }
    }
}

// Goes through the outcomes of installing a data file: new, owned and unchanged, already
// identical, edited, foreign, blocked by a folder, wrong output and cancelled. A rollback then
// undoes what was written.
TEST(DataFiles, InstallsChecksAndRecordsEachFile) {
    Installation setup;
    write_file(setup.data("manifest.json"),
               to_json_text(data_manifest(
                   Json::array({asset_record("owned.bmp", "owned old"), asset_record("edited.bmp", "as installed"),
                                asset_record("owned.bmp", "second record loses")}))));
    // Matches the first of its two records. Were the second to win, the digest would differ and
    // the file would count as edited.
    put_file(setup.data("owned.bmp"), "owned old");
    put_file(setup.data("edited.bmp"), "edited by the user");
    // In no record, but equal to what will be installed. That is enough for it to be accepted.
    put_file(setup.data("same.bmp"), "same");
    put_file(setup.data("foreign.bmp"), "not ours");
    fs::create_directories(setup.data("folder.bmp"));
    // Remembered to show later that an identical file is left alone and not written again with the
    // same content.
    fs::file_time_type same_time = fs::last_write_time(setup.data("same.bmp"));

    InstalledFiles files = setup.files();
    // Loads the previous assets, against which install_data_file judges whether an existing file
    // is owned. It has to come before the first install.
    files.check_existing_data_folder();
    EXPECT_EQ(files.previous_assets().at("owned.bmp").at("sha256"), digest_of("owned old"));
    InstallTransaction transaction(setup.folder.path());
    files.attach_transaction(transaction);

    // The record is made from the same content, so size and digest match and only the state of the
    // folder can make an install fail.
    auto install = [&](const std::string& path, const std::string& content) {
        files.install_data_file(asset_record(path, content), as_bytes(content), true);
    };
    install("new/deeper/new.bmp", "new content");
    install("owned.bmp", "owned new");
    install("same.bmp", "same");
    // same.bmp counts as installed although nothing was written for it, so the count is of
    // recorded files, not of writes.
    EXPECT_EQ(files.installed_count(), 3u);
    EXPECT_EQ(file_text(setup.data("new/deeper/new.bmp")), "new content");
    EXPECT_EQ(file_text(setup.data("owned.bmp")), "owned new");
    // A replaced file stays beside the new one under a name ending in the transaction's id until
    // the end. The identical file has no such backup, as it was never moved.
    EXPECT_TRUE(fs::exists(setup.data("owned.bmp.tessavon-backup-" + transaction.id())));
    EXPECT_FALSE(fs::exists(setup.data("same.bmp.tessavon-backup-" + transaction.id())));
    EXPECT_EQ(fs::last_write_time(setup.data("same.bmp")), same_time);

    const Json& record = files.installed_assets().at("new/deeper/new.bmp");
    // Compared as text, which also fixes the order of the keys. "new content" has 11 bytes, and
    // width and height are gone from the record.
    EXPECT_EQ(record.dump(),
              R"({"path":"new/deeper/new.bmp","archive":"/archive/PICTURES.a","member":"m","bytes":11,"sha256":")" +
                  digest_of("new content") + R"(","conversion":"texture-bmp-v1","alpha":true})");

    // "expected" and "produced" both have 8 bytes, so the size agrees and only the digest can tell
    // them apart.
    Json wrong = asset_record("checked.bmp", "expected");
    EXPECT_EQ(failure_message([&] { files.install_data_file(wrong, as_bytes(std::string("produced")), true); }),
              "Native converter output differs from reference: checked.bmp");
    // Now the digest fits "expected+", but the record still says 8 bytes for a content of 9. A
    // difference in size alone must fail too.
    wrong["sha256"] = digest_of("expected+");
    EXPECT_EQ(failure_message([&] { files.install_data_file(wrong, as_bytes(std::string("expected+")), true); }),
              "Native converter output differs from reference: checked.bmp");
    EXPECT_EQ(failure_message([&] { install("edited.bmp", "new edited"); }),
              "A modified or unowned data file would be overwritten: edited.bmp");
    EXPECT_EQ(failure_message([&] { install("foreign.bmp", "new foreign"); }),
              "A modified or unowned data file would be overwritten: foreign.bmp");
    EXPECT_EQ(failure_message([&] { install("folder.bmp", "x"); }),
              "A data filename is already a directory: folder.bmp");
    EXPECT_EQ(file_text(setup.data("edited.bmp")), "edited by the user");
    EXPECT_EQ(file_text(setup.data("foreign.bmp")), "not ours");
    // The failed installs have added nothing to the three that succeeded, so none of them reaches
    // the manifest.
    EXPECT_EQ(files.installed_count(), 3u);

    // The flag is seen through the report that files already refers to. The next install throws
    // before it writes, so no late.bmp is left behind.
    setup.cancel = true;
    EXPECT_THROW(install("late.bmp", "late"), Cancelled);
    EXPECT_FALSE(fs::exists(setup.data("late.bmp")));

    // An empty string means that the rollback met no trouble. The old content comes back from its
    // backup, and the folder "new", made for this run, is removed with what it held.
    EXPECT_EQ(transaction.rollback(), "");
    EXPECT_EQ(file_text(setup.data("owned.bmp")), "owned old");
    EXPECT_FALSE(fs::exists(setup.data("new")));
}

TEST(DataManifest, ListsAssetsByPathAndReadsBackAsPreviousAssets) {
    Installation setup;
    InstalledFiles files = setup.files();
    InstallTransaction transaction(setup.folder.path());
    files.attach_transaction(transaction);
    transaction.ensure_directory(files.data_folder());
    // Given out of order, so that the order in the manifest must come from sorting. Capital
    // letters sort before small ones, which puts "Audio/c.wav" first.
    for (const char* path : {"text/z.tsv", "audio/b.wav", "audio/a.wav", "Audio/c.wav"}) {
        files.install_data_file(asset_record(path, path), as_bytes(std::string(path)), true);
    }
    Json reused = asset_record("pictures/kept.bmp", "kept");
    // No such picture exists on disk in this test. Reusing only takes over the record, which then
    // counts and is listed like an installed file.
    files.reuse_asset(reused);
    Json movie = Json::object();
    movie["path"] = "media/movies/intro.mp4";
    movie["archive"] = "/archive/MOVIE.a";
    movie["member"] = "intro.sd3";
    movie["conversion"] = "movie-mp4-v1";
    movie["bytes"] = 9;
    movie["sha256"] = digest_of("movie mp4");
    // Records an asset without handing over any content. This too adds to the count: four
    // installed, one reused and one recorded make six.
    files.record_asset(movie);
    EXPECT_EQ(files.installed_count(), 6u);

    Json deferred = Json::array({"media/movies/credits.mp4"});
    Json manifest = files.build_data_manifest(identity(), deferred);
    std::vector<std::string> keys, paths;
    for (const auto& item : manifest.items()) keys.push_back(item.key());
    for (const Json& asset : manifest.at("assets")) paths.push_back(asset.at("path"));
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "layout_version", "game", "source", "assets", "deferred"}));
    EXPECT_EQ(paths, (std::vector<std::string>{"Audio/c.wav", "audio/a.wav", "audio/b.wav", "media/movies/intro.mp4",
                                               "pictures/kept.bmp", "text/z.tsv"}));
    EXPECT_EQ(manifest.at("deferred"), deferred);
    // Index 4 is pictures/kept.bmp in the sorted list, so a reused record loses its width just as
    // an installed one does.
    EXPECT_EQ(manifest.at("assets")[4].contains("width"), false);
    // A null document for the deferred files is written as an empty array, so the key holds an
    // array in both cases.
    EXPECT_EQ(files.build_data_manifest(identity(), Json()).at("deferred"), Json::array());

    files.write_data_manifest(manifest);
    std::string text = file_text(setup.data("manifest.json"));
    EXPECT_EQ(text, manifest.dump(2) + "\n");
    EXPECT_EQ(transaction.commit().backup_failure, "");

    InstalledFiles next = setup.files();
    // Passes although the reused picture and the movie are not on disk: the check of the data
    // folder does not ask that listed files exist.
    next.check_existing_data_folder();
    EXPECT_EQ(next.previous_assets().size(), 6u);
    EXPECT_EQ(next.previous_assets().at("text/z.tsv"), manifest.at("assets")[5]);
}

// Each manifest lists four files, one for each outcome: still installed, obsolete and unchanged,
// obsolete but edited, and already gone. Only the unchanged obsolete ones may be deleted, and the
// one already gone must not cause a failure.
TEST(ObsoleteFiles, UnchangedListedFilesAreMovedAsideAndDeletedAtCommitChangedOnesStay) {
    Installation setup;
    write_file(
        setup.folder / "installation.json",
        to_json_text(metadata_with(
            "windows", Json::array({file_record("tessavon.exe", "old runtime"), file_record("old-tool.exe", "tool"),
                                    file_record("edited.txt", "as installed"), file_record("gone.dll", "gone")}))));
    put_file(setup.folder / "tessavon.exe", "old runtime");
    put_file(setup.folder / "old-tool.exe", "tool");
    put_file(setup.folder / "edited.txt", "edited");
    write_file(setup.data("manifest.json"),
               to_json_text(data_manifest(Json::array({asset_record("kept.wav", "kept"), asset_record("old.wav", "old"),
                                                       asset_record("changed.wav", "as installed"),
                                                       asset_record("missing.wav", "missing")}))));
    put_file(setup.data("kept.wav"), "kept");
    put_file(setup.data("old.wav"), "old");
    put_file(setup.data("changed.wav"), "changed by the user");
    put_file(setup.folder / "user.txt", "the user's own");

    InstalledFiles files = setup.files();
    files.check_existing_metadata();
    files.check_program_files();
    files.check_existing_data_folder();
    InstallTransaction transaction(setup.folder.path());
    files.attach_transaction(transaction);
    files.install_data_file(asset_record("kept.wav", "kept"), as_bytes(std::string("kept")), true);
    // Comes after the last install, since previous files that were not installed in this run count
    // as obsolete. Run earlier, it would take kept.wav for one of them.
    files.move_obsolete_data_files();
    files.write_data_manifest(files.build_data_manifest(identity(), Json::array()));
    Json metadata = files.build_installation_metadata(identity());
    // The check passes a second time just before the program files are written, as nothing in this
    // run has touched them so far.
    files.check_program_files();
    // The new metadata drives this step and the next one: what it lists is installed, and what
    // only the previous metadata lists is moved aside. The metadata itself is written last.
    files.install_program_files(metadata);
    files.move_obsolete_program_files(metadata);
    files.write_installation_metadata(metadata);
    // Commit deletes the backups, and with them the obsolete files that were moved aside. An empty
    // backup_failure means that all of this worked.
    EXPECT_EQ(transaction.commit().backup_failure, "");

    EXPECT_FALSE(fs::exists(setup.data("old.wav")));
    EXPECT_FALSE(fs::exists(setup.folder / "old-tool.exe"));
    EXPECT_EQ(file_text(setup.data("changed.wav")), "changed by the user");
    EXPECT_EQ(file_text(setup.folder / "edited.txt"), "edited");
    EXPECT_EQ(file_text(setup.folder / "user.txt"), "the user's own");
    EXPECT_EQ(file_text(setup.folder / "tessavon.exe"), "windows runtime");
    EXPECT_EQ(file_text(setup.folder / "licenses/LICENSE.txt"), "shared licence");
    // The package also holds the Linux runtime and its library. A Windows installation must leave
    // both out.
    EXPECT_FALSE(fs::exists(setup.folder / "tessavon"));
    EXPECT_FALSE(fs::exists(setup.folder / "lib"));

    Json written = read_json_file(setup.folder / "installation.json");
    // The new list holds only the package's files, in package order. edited.txt is still on disk
    // but no longer listed, so from now on it belongs to the user.
    EXPECT_EQ(written.dump(),
              R"({"format":1,"product":"TessavonNative","version":"0.1.0","platform":"windows","source":)" +
                  identity().dump() + R"(,"files":[)" + file_record("tessavon.exe", "windows runtime").dump() + "," +
                  file_record("licenses/LICENSE.txt", "shared licence").dump() + "]}");
    EXPECT_EQ(file_text(setup.folder / "installation.json").back(), '\n');
    // The character before the last one is not a line break, so the file ends in exactly one.
    EXPECT_NE(file_text(setup.folder / "installation.json").end()[-2], '\n');
}

TEST(ProgramFiles, SteamDeckInstallWritesItsRuntimeAndARepeatRewritesOnlyTheManifests) {
    Installation setup(Platform::steamdeck);
    // Runs a full installation in the order setup needs and returns the names of the files that
    // were moved to a backup, which shows what was really replaced.
    auto install_once = [&] {
        InstalledFiles files = setup.files();
        files.check_existing_metadata();
        files.check_program_files();
        files.check_existing_data_folder();
        InstallTransaction transaction(setup.folder.path());
        files.attach_transaction(transaction);
        transaction.ensure_directory(files.data_folder());
        files.install_data_file(asset_record("a.wav", "a"), as_bytes(std::string("a")), true);
        files.move_obsolete_data_files();
        files.write_data_manifest(files.build_data_manifest(identity(), Json::array()));
        Json metadata = files.build_installation_metadata(identity());
        metadata["shortcuts"] = Json::array();
        files.install_program_files(metadata);
        files.move_obsolete_program_files(metadata);
        files.write_installation_metadata(metadata);
        std::vector<std::string> backups;
        // The folder is searched before the commit, because the commit removes the backups and
        // there would be nothing left to find. A name such as "manifest.json.tessavon-backup-" and
        // an id is cut back to "manifest.json".
        for (const auto& entry : fs::recursive_directory_iterator(setup.folder.path())) {
            std::string name = entry.path().filename().string();
            if (name.find(".tessavon-backup-") != std::string::npos)
                backups.push_back(name.substr(0, name.find(".tessavon-backup-")));
        }
        EXPECT_EQ(transaction.commit().backup_failure, "");
        // A folder is listed in no fixed order, so the names are sorted before they are compared.
        std::sort(backups.begin(), backups.end());
        return backups;
    };
    EXPECT_TRUE(install_once().empty());
    EXPECT_EQ(file_text(setup.folder / "tessavon"), "linux runtime");
    EXPECT_EQ(file_text(setup.folder / "lib/libtessavon.so"), "linux library");
    EXPECT_EQ(file_text(setup.folder / "licenses/LICENSE.txt"), "shared licence");
    EXPECT_FALSE(fs::exists(setup.folder / "tessavon.exe"));
    TreeSnapshot first = snapshot_tree(setup.folder.path());

    // On the second run the programs and a.wav are identical and stay in place. The two manifests
    // are replaced even though their text is the same.
    EXPECT_EQ(install_once(), (std::vector<std::string>{"installation.json", "manifest.json"}));
    // The same tree as after the first run also means that no backup or other leftover remains.
    EXPECT_EQ(snapshot_tree(setup.folder.path()), first);
}

TEST(ProgramFiles, SteamDeckProgramsAndScriptsAreWrittenRunnableAndNothingElseIs) {
    // The length 18 keeps the zero byte in the runtime: 5 bytes up to and including it, then 13
    // for "linux runtime". Without it the string would end after 4 bytes. README.txt holds a lone
    // "#", one character short of the "#!" that opens a script.
    const Members members = {
        {"recipe.json", "{}"},
        {"program/windows/tessavon.exe", "MZ windows runtime"},
        {"program/linux/tessavon", std::string("\177ELF\0linux runtime", 18)},
        {"program/linux/launch.sh", "#!/bin/sh\nexec ./tessavon\n"},
        {"program/linux/lib/libtessavon.so", "linux library"},
        {"program/linux/README.txt", "#"},
        {"program/shared/licenses/LICENSE.txt", "shared licence"},
    };
    constexpr fs::perms exec_bits = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // One execute bit is enough to count as runnable, whether it is for the owner, the group or
    // others. The plain files must therefore have none of the three.
    auto runnable = [](const fs::path& path) {
        return (fs::status(path).permissions() & exec_bits) != fs::perms::none;
    };
    // Leaves out check_program_files, which would refuse the older launch.sh below, as no metadata
    // lists it. That way the test can replace a file that was not runnable and look at the
    // permissions of its successor.
    auto install_programs = [](Installation& setup) {
        InstalledFiles files = setup.files();
        files.check_existing_metadata();
        InstallTransaction transaction(setup.folder.path());
        files.attach_transaction(transaction);
        Json metadata = files.build_installation_metadata(identity());
        files.install_program_files(metadata);
        EXPECT_EQ(transaction.commit().backup_failure, "");
    };

    Installation deck(Platform::steamdeck, members);
    put_file(deck.folder / "launch.sh", "#!/bin/sh\nan older launcher\n");  // replaced, and runnable again
    install_programs(deck);
    EXPECT_TRUE(runnable(deck.folder / "tessavon"));
    EXPECT_TRUE(runnable(deck.folder / "launch.sh"));
    EXPECT_EQ(file_text(deck.folder / "launch.sh"), "#!/bin/sh\nexec ./tessavon\n");
    for (const char* plain : {"lib/libtessavon.so", "README.txt", "licenses/LICENSE.txt"}) {
        EXPECT_FALSE(runnable(deck.folder / plain)) << plain;
    }

    // The same package for Windows: its program must come out without execute bits, so they are a
    // matter for the Steam Deck version alone.
    Installation windows(Platform::windows, members);
    install_programs(windows);
    EXPECT_FALSE(runnable(windows.folder / "tessavon.exe"));
}
