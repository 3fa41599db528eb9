// Digests kept during one installation: read once while a file stays as it was, read again once it changes.
#include "install/file_digests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/sha256.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace tessavon::setup;
using namespace tessavon::setup::testing_support;

namespace {

std::string digest_of(std::string_view text) {
    return sha256_hex(as_bytes(text));
}

}  // namespace

TEST(FileDigests, KeepsADigestOnlyForAFileThatHadSettledAndOnlyUntilItChanges) {
    ScratchFolder folder;
    put_file(folder / "settled.bin", "settled content");
    put_file(folder / "forgotten.bin", "forgotten content");
    // Older than the coarsest time step a file system keeps, as a previous installation's files are.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    put_file(folder / "fresh.bin", "fresh content");

    FileDigests digests;
    EXPECT_EQ(digests.known(folder / "settled.bin"), std::nullopt);
    EXPECT_EQ(digests.of(folder / "settled.bin"), digest_of("settled content"));
    EXPECT_EQ(digests.of(folder / "forgotten.bin"), digest_of("forgotten content"));
    EXPECT_EQ(digests.of(folder / "fresh.bin"), digest_of("fresh content"));
    EXPECT_EQ(digests.known(folder / "settled.bin"), digest_of("settled content"));
    EXPECT_EQ(digests.known(folder / "fresh.bin"), std::nullopt) << "changed moments before it was read";
    EXPECT_EQ(digests.known(folder / "missing.bin"), std::nullopt);

    digests.forget(folder / "forgotten.bin");
    EXPECT_EQ(digests.known(folder / "forgotten.bin"), std::nullopt);

    // The same size, new bytes: the file's change time moves, so its digest is worked out again.
    put_file(folder / "settled.bin", "SETTLED CONTENT");
    EXPECT_EQ(digests.known(folder / "settled.bin"), std::nullopt);
    EXPECT_EQ(digests.of(folder / "settled.bin"), digest_of("SETTLED CONTENT"));
    // Replaced by another file of the same content: another file, read again.
    put_file(folder / "other.bin", "forgotten content");
    EXPECT_EQ(digests.of(folder / "other.bin"), digest_of("forgotten content"));
    fs::rename(folder / "other.bin", folder / "settled.bin");
    EXPECT_EQ(digests.known(folder / "settled.bin"), std::nullopt);
}
