// The previous data manifest's files hashed ahead, on real folders with a link and a pipe among them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/files.h"
#include "core/sha256.h"
#include "install/installed_files.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using namespace testing_support;

std::string digest_of(std::string_view text) {
    return sha256_hex(as_bytes(text));
}

Json record(const std::string& path, const std::string& content) {
    Json asset = Json::object();
    asset["path"] = path;
    asset["bytes"] = content.size();
    asset["sha256"] = digest_of(content);
    return asset;
}

Json manifest_of(const Json& assets) {
    Json manifest = Json::object();
    manifest["layout_version"] = 2;
    manifest["game"] = "SLUS_990.77";
    manifest["assets"] = assets;
    return manifest;
}

// The files a previous manifest lists are hashed ahead, and so are the extra files; nothing outside the data folder
// is reached through a link, a pipe listed in the manifest blocks nothing, and the read ahead stops when it goes.
TEST(ManifestReadAhead, HashesTheListedPlainFilesAndTheExtraOnes) {
    ScratchFolder folder;
    ScratchFolder outside;
    const fs::path data = folder / "data";
    put_file(data / "voice/a.wav", "listed");
    put_file(data / "unlisted.wav", "not listed");
    put_file(outside / "linked/b.wav", "through a link");
    put_file(outside / "setup-copy", "extra");
    fs::create_symlink(outside / "linked", data / "linked");
    ASSERT_EQ(::mkfifo((data / "pipe.wav").c_str(), 0600), 0);
    write_file(
        data / "manifest.json",
        to_json_text(manifest_of(Json::array({record("voice/a.wav", "listed"), record("linked/b.wav", "through a link"),
                                              record("pipe.wav", "never read"), record("missing.wav", "missing")}))));
    // Older than the coarsest time step a file system keeps, so that the digests are kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));

    FileDigests digests;
    {
        ManifestReadAhead ahead(data / "manifest.json", &digests, {outside / "setup-copy"});
        ahead.wait_for_digests();
        EXPECT_EQ(ahead.document(as_text(read_file(data / "manifest.json"))).document.at("assets").size(), 4u);
    }
    EXPECT_EQ(digests.known(data / "voice/a.wav"), digest_of("listed"));
    EXPECT_EQ(digests.known(outside / "setup-copy"), digest_of("extra"));
    EXPECT_EQ(digests.known(data / "unlisted.wav"), std::nullopt);
    EXPECT_EQ(digests.known(data / "linked/b.wav"), std::nullopt);
    EXPECT_EQ(digests.known(outside / "linked/b.wav"), std::nullopt);

    // Any layout of the text is read the same; a path written with escapes is left to the checks.
    write_file(data / "manifest.json",
               std::string(R"({"assets":[{"path":"voice/a.wav","bytes":6},{"path" : "v\u006fice/a.wav","bytes":6}],)"
                           R"("layout_version":2,"game":"SLUS_990.77"})"));
    FileDigests compact;
    {
        ManifestReadAhead ahead(data / "manifest.json", &compact);
        ahead.wait_for_digests();
        EXPECT_EQ(ahead.document(as_text(read_file(data / "manifest.json"))).document.at("assets").size(), 2u);
    }
    EXPECT_EQ(compact.known(data / "voice/a.wav"), digest_of("listed"));

    // Going before it has finished stops it; a folder without a manifest hashes only the extra files.
    { ManifestReadAhead stopped(data / "manifest.json", &digests); }
    FileDigests extra_only;
    ManifestReadAhead none(folder / "elsewhere/manifest.json", &extra_only, {outside / "setup-copy"});
    none.wait_for_digests();
    EXPECT_EQ(extra_only.known(outside / "setup-copy"), digest_of("extra"));
}

}  // namespace
}  // namespace tessavon::setup
