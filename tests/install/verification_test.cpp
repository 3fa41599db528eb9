// Verification of a data folder against its manifest: every message, and the first failure in manifest order.
#include "install/verification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "core/sha256.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

// Size and digest come from the content passed in, not from a file. A test can therefore list a
// file that was never written, or one whose bytes on disk differ from its record.
Json asset_record(const std::string& path, const std::string& content) {
    Json record = Json::object();
    record["path"] = path;
    record["archive"] = "/archive/SOUND.a";
    record["member"] = "x";
    record["bytes"] = content.size();
    record["sha256"] = sha256_hex(as_bytes(content));
    return record;
}

// Builds a manifest that verification accepts. Tests for rejected manifests start from it and
// change or erase a single key, so that key alone explains the failure.
Json manifest_of(const Json& assets) {
    Json manifest = Json::object();
    manifest["format"] = 1;
    manifest["layout_version"] = 2;
    manifest["game"] = "SLUS_990.77";
    manifest["source"] = Json::object();
    manifest["assets"] = assets;
    manifest["deferred"] = Json::array();
    return manifest;
}

// A data folder holding files and a manifest listing them in the given order.
struct DataFolder {
    ScratchFolder folder;
    // The records are kept apart from the files on disk, in the order they were added, so a test
    // can damage either side without the other.
    Json assets = Json::array();

    void add(const std::string& path, const std::string& content) {
        put_file(folder / path, content);
        assets.push_back(asset_record(path, content));
    }
    // Takes the records as they are at this moment; a later change to assets reaches the disk only
    // through another call.
    void write_manifest() { write_manifest(manifest_of(assets)); }
    void write_manifest(const Json& manifest) { write_file(folder / "manifest.json", to_json_text(manifest)); }
    Json verify() const { return verify_installation(folder.path(), Report{}); }
};

}  // namespace

TEST(VerifyInstallation, CountsTheListedAssetsAndTheirBytesIgnoringExtraFiles) {
    DataFolder data;
    // The sizes add up to 70000 + 4 + 0 = 70004 bytes: the tab and the newline count in "b\tc\n",
    // and the empty file counts as an asset without adding bytes.
    data.add("audio/voice/a.wav", std::string(70000, 'a'));
    data.add("text/b.tsv", "b\tc\n");
    data.add("empty.bin", "");
    put_file(data.folder / "unlisted.txt", "not in the manifest");
    data.write_manifest();
    Json result = data.verify();
    EXPECT_EQ(result.dump(), R"({"assets":3,"bytes":70004})");

    // A manifest without assets is valid and gives zero for both numbers.
    DataFolder empty;
    empty.write_manifest();
    EXPECT_EQ(empty.verify().dump(), R"({"assets":0,"bytes":0})");
}

TEST(VerifyInstallation, EachMismatchFailsWithItsMessage) {
    // damage runs once the three files are added but before the manifest is written, so it can
    // change the files, the records or both.
    struct Case {
        std::string name;
        std::function<void(DataFolder&)> damage;
        std::string message;
    };
    // Most cases damage b.wav, the second of three, with intact files on both sides. "last byte
    // changed" keeps the length at four, so only the digest can tell, while "wrong size" leaves
    // the file alone and records 5 bytes instead of 4. "A.WAV" counts as a duplicate of "a.wav"
    // even where the file system would hold both.
    const std::vector<Case> cases = {
        {"last byte changed", [](DataFolder& d) { put_file(d.folder / "b.wav", "bbbX"); },
         "Installed resource failed verification: b.wav"},
        {"file deleted", [](DataFolder& d) { fs::remove(d.folder / "b.wav"); },
         "Installed resource failed verification: b.wav"},
        {"folder in its place",
         [](DataFolder& d) {
             // The name still exists afterwards, so a check for existence alone would not notice
             // that it is no longer a file.
             fs::remove(d.folder / "b.wav");
             fs::create_directory(d.folder / "b.wav");
         },
         "Installed resource failed verification: b.wav"},
        {"wrong size", [](DataFolder& d) { d.assets[1]["bytes"] = 5; },
         "Installed resource failed verification: b.wav"},
        {"uppercase digest",
         [](DataFolder& d) {
             // The digest is the right one in other letters: the comparison is exact and expects
             // lowercase.
             std::string digest = d.assets[1]["sha256"];
             for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d.assets[1]["sha256"] = digest;
         },
         "Installed resource failed verification: b.wav"},
        {"path below a file", [](DataFolder& d) { d.assets.push_back(asset_record("a.wav/inner", "x")); },
         "Installed resource failed verification: a.wav/inner"},
        {"same path twice", [](DataFolder& d) { d.assets.push_back(asset_record("a.wav", "aaaa")); },
         "Duplicate installed path"},
        {"paths differing in letter case", [](DataFolder& d) { d.assets.push_back(asset_record("A.WAV", "aaaa")); },
         "Duplicate installed path"},
        {"path through a link",
         [](DataFolder& d) {
             // The link points back at the data folder, so loop/a.wav leads to a real file with
             // the recorded size and digest. Only the link itself can be the reason for the
             // failure.
             fs::create_directory_symlink(d.folder.path(), d.folder / "loop");
             d.assets.push_back(asset_record("loop/a.wav", "aaaa"));
         },
         "Installed path contains a symbolic link or junction"},
        {"unsafe path", [](DataFolder& d) { d.assets.push_back(asset_record("../outside.wav", "x")); },
         "Unsafe installed path component"},
        {"path not a string", [](DataFolder& d) { d.assets[0]["path"] = 7; }, "type must be string, but is number"},
        {"digest not a string", [](DataFolder& d) { d.assets[0]["sha256"] = Json::array(); },
         "type must be string, but is array"},
    };
    for (const Case& c : cases) {
        DataFolder data;
        data.add("a.wav", "aaaa");
        data.add("b.wav", "bbbb");
        data.add("c.wav", "cccc");
        c.damage(data);
        data.write_manifest();
        // Stays empty when nothing is thrown, and the search below then fails for that case.
        std::string message;
        try {
            data.verify();
        } catch (const std::exception& error) {
            // Caught as std::exception because some messages come from setup and others from the
            // JSON library.
            message = error.what();
        }
        // A search rather than an equality, since the JSON library puts its own prefix in front of
        // the text expected here.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
}

TEST(VerifyInstallation, ManifestOfAnotherGameOrLayoutFailsBeforeAnyFileIsRead) {
    // The version given as the string "2" is refused like a wrong number: the value must match in
    // type as well.
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>>{
             {"game", "SLES_123.45"}, {"layout_version", 1}, {"layout_version", "2"}}) {
        DataFolder data;
        // This file is never created. If assets were checked first, the message would name
        // missing.wav instead of the manifest.
        data.assets.push_back(asset_record("missing.wav", "x"));
        Json manifest = manifest_of(data.assets);
        manifest[key] = value;
        data.write_manifest(manifest);
        EXPECT_EQ(thrown_message<SetupError>([&] { data.verify(); }), "Unsupported installed manifest") << key;
    }
    DataFolder data;
    Json manifest = manifest_of(Json::array());
    // A key that is absent, unlike one with a wrong value, surfaces as the JSON library's
    // out_of_range and not as a SetupError.
    manifest.erase("game");
    data.write_manifest(manifest);
    EXPECT_THROW(data.verify(), Json::out_of_range);
}

TEST(VerifyInstallation, MissingOrMalformedManifestFailsWithTheReadersError) {
    DataFolder missing;
    EXPECT_THROW(missing.verify(), std::exception);
    DataFolder malformed;
    // The text breaks off after the comma, so it fails while being parsed, before any key is
    // looked up.
    put_file(malformed.folder / "manifest.json", "{\"layout_version\": 2,");
    EXPECT_THROW(malformed.verify(), Json::parse_error);
}

TEST(VerifyInstallation, ReportsTheFirstFailureInManifestOrderAmongMany) {
    // Many files so that several threads are hashing; damage one early file and later ones of every kind.
    DataFolder data;
    // File i has 1000 + i bytes, so f123.wav has 1123. The replacements below use the same
    // lengths, which leaves the digest as the only difference.
    for (int i = 0; i < 400; ++i) data.add("f" + std::to_string(i) + ".wav", std::string(1000 + i, 'x'));
    put_file(data.folder / "f123.wav", std::string(1123, 'y'));  // digest failure
    // The file really has 1300 bytes. A size can be compared without hashing, so this failure
    // could be found sooner than the one at 123, yet the earlier record must still be the one
    // reported.
    data.assets[300]["bytes"] = 1;                               // size failure, later
    // Clashes with f5.wav once letter case is ignored. It is the last record, so the duplicate
    // must not be reported ahead of the failures before it.
    data.assets.push_back(asset_record("F5.WAV", "z"));          // duplicate, last
    put_file(data.folder / "f350.wav", std::string(1350, 'y'));  // digest failure, later
    data.write_manifest();
    // Which thread finishes first can differ between runs, so the same answer is asked for several
    // times.
    for (int run = 0; run < 5; ++run) {
        EXPECT_EQ(thrown_message<SetupError>([&] { data.verify(); }),
                  "Installed resource failed verification: f123.wav");
    }
    // With the early damage repaired, the size failure at 300 comes before the digest failure at 350.
    put_file(data.folder / "f123.wav", std::string(1123, 'x'));
    // The manifest needs no rewriting: the record of f123.wav was made from the original content,
    // which is now back on disk.
    EXPECT_EQ(thrown_message<SetupError>([&] { data.verify(); }), "Installed resource failed verification: f300.wav");
}

TEST(VerifyInstallation, StopsWithCancelledWhenTheFlagIsSet) {
    DataFolder data;
    data.add("a.wav", "aaaa");
    data.write_manifest();
    // The flag is set before verification starts, so even a single intact asset must end in
    // Cancelled and not in a result. The report holds only a pointer, so the flag has to outlive
    // the call.
    std::atomic<bool> cancel{true};
    Report report;
    report.cancel = &cancel;
    EXPECT_THROW(verify_installation(data.folder.path(), report), Cancelled);
}

TEST(VerifyInstallation, InsideAnInstallationTakesTheWrittenDocumentForTheSameTextAndReadsChangedFilesAgain) {
    DataFolder data;
    data.add("audio/a.wav", "first a");
    data.add("text/b.tsv", "first b");
    data.write_manifest();
    const std::string text = file_text(data.folder / "manifest.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));  // as old as a previous installation's files
    // One object serves all the calls below, so a digest read for an earlier check is there for
    // the later ones.
    FileDigests digests;
    EXPECT_EQ(digests.of(data.folder / "audio/a.wav"), data.assets.at(0).at("sha256"));

    // The text on disk is the text written: the document written stands for it.
    const Json empty = manifest_of(Json::array());
    // The document passed lists nothing while the file on disk lists two assets. A count of 0
    // therefore shows that the document was used and the file was not parsed.
    EXPECT_EQ(verify_installation(data.folder.path(), Report{}, WrittenManifest{text, empty}, digests).at("assets"), 0);
    // Any other text on disk is read for itself.
    const std::string other = text + " ";
    // One extra space is enough to make the texts differ, so the document on disk decides and its
    // two assets are counted.
    EXPECT_EQ(verify_installation(data.folder.path(), Report{}, WrittenManifest{other, empty}, digests).at("assets"),
              2);
    // A file changed since its digest was read is read again, and fails.
    put_file(data.folder / "audio/a.wav", "FIRST A");
    EXPECT_EQ(
        thrown_message<SetupError>([&] {
            verify_installation(data.folder.path(), Report{}, WrittenManifest{text, manifest_of(data.assets)}, digests);
        }),
        "Installed resource failed verification: audio/a.wav");
}
