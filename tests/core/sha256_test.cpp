// SHA-256: the published test vectors, pieces against one call, files of every edge size, and the messages.
#include "core/sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

// Checks three ways to a SHA-256 digest: sha256_hex in one call, a Sha256 object fed by add and
// closed by finish, and hash_file from disk. Published digests pin down sha256_hex first, which
// then serves as the reference for pieces, threads and files. The remaining tests cover the order
// of calls, moving a hash, hex digits and error messages. This constant is the digest of zero
// bytes, which several tests share.
const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256Hex, PublishedTestVectors) {
    struct Case {
        std::string message;
        std::string digest;
    };
    // The lengths exercise the padding, which needs at least 9 bytes in 64-byte blocks. The
    // 56-byte message needs 65 and spills into a second block, and a million bytes fill exactly
    // 15625 blocks, so the padding gets one of its own.
    const Case cases[] = {
        {"", empty_digest},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        std::string digest = sha256_hex(as_bytes(c.message));
        EXPECT_EQ(digest, c.digest) << c.message.substr(0, 20);
        EXPECT_EQ(digest.size(), 64u);
    }
}

TEST(Sha256, BytesAddedInPiecesGiveTheDigestOfTheWhole) {
    std::string message(200000, '\0');
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 31 + 7);
    const std::string whole = sha256_hex(as_bytes(message));
    // Sizes such as 55 or 65 leave a part-filled 64-byte block that the next add must continue,
    // while 64, 4096 and 65536 end on a block boundary. The last piece is usually shorter: 200000
    // bytes in pieces of 65536 leave 3392.
    for (std::size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 4096u, 65536u}) {
        Sha256 hash;
        for (std::size_t offset = 0; offset < message.size(); offset += piece) {
            hash.add(subview(as_bytes(message), offset, std::min(piece, message.size() - offset)));
        }
        EXPECT_EQ(hash.finish(), whole) << piece;
    }
    Sha256 nothing;
    nothing.add(ByteView());
    EXPECT_EQ(nothing.finish(), empty_digest);
}

TEST(Sha256, AFinishedHashRefusesMoreWork) {
    Sha256 hash;
    hash.add(as_bytes("abc"));
    hash.finish();
    // FAIL returns from the test instead of throwing, so the handler sees only errors from the
    // hash itself.
    try {
        hash.add(as_bytes("more"));
        FAIL() << "no error";
    } catch (const SetupError& error) {
        EXPECT_STREQ(error.what(), "SHA256 failed");
    }
    try {
        hash.finish();
        FAIL() << "no error";
    } catch (const SetupError& error) {
        EXPECT_STREQ(error.what(), "SHA256 finalization failed");
    }
}

TEST(Sha256, AMovedHashCarriesItsState) {
    Sha256 first;
    first.add(as_bytes("ab"));
    Sha256 second(std::move(first));
    second.add(as_bytes("c"));
    // This is the digest of "abc" from the published vectors, so the "ab" added before the move
    // must still count.
    EXPECT_EQ(second.finish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, ThreadsHashAtOnceWithoutDisturbingEachOther) {
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop changes it while threads run. Each thread writes
        // only its own element of results, which never grows, and hashes a different length, so
        // mixed-up state would show.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) results[t] = sha256_hex(as_bytes(std::string(10000 + t, 'a')));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], sha256_hex(as_bytes(std::string(10000 + t, 'a'))));
    }
}

TEST(HexText, TwoLowercaseDigitsPerByteInOrder) {
    EXPECT_EQ(hex_text(Bytes{0x00, 0x0f, 0xa0, 0xff, 0x12}), "000fa0ff12");
    EXPECT_EQ(hex_text(ByteView()), "");
}

class HashFileTest : public ::testing::Test {
protected:
    testing_support::ScratchFolder scratch_;
    // Members are initialised in the order they are declared, so scratch_ must stand before
    // folder_.
    fs::path folder_ = scratch_.path();
};

TEST_F(HashFileTest, FilesAroundThePieceSizeHashLikeTheirBytes) {
    for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200001u}) {
        Bytes bytes(size);
        // Mixing in the higher bits keeps the 256-byte rows from repeating: byte 0 is 0, but byte
        // 256 is 1.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
        fs::path path = folder_ / ("file-" + std::to_string(size));
        write_file(path, ByteView(bytes));
        EXPECT_EQ(hash_file(path), sha256_hex(bytes)) << size;
    }
    EXPECT_EQ(hash_file(folder_ / "file-0"), empty_digest);
}

TEST_F(HashFileTest, ThreadsThatEndRightAfterHashingLeaveTheHeapWhole) {
    // Each verification and preparation thread hashes a few files and ends; what a thread keeps for hashing must
    // be released exactly once when it ends.
    const fs::path path = folder_ / "piece";
    write_file(path, std::string(70000, 'x'));
    const std::string expected = hash_file(path);
    for (int round = 0; round < 400; ++round) {
        // Declared outside the inner block so that it outlives the threads. The jthreads join at
        // that block's closing brace, before the results are read.
        std::vector<std::string> results(8);
        {
            std::vector<std::jthread> threads;
            for (std::string& result : results) {
                // The extra 200 characters make each thread allocate memory after hashing, which
                // gives a damaged heap more chance to show.
                threads.emplace_back([&] { result = hash_file(path) + std::string(200, 'y'); });
            }
        }
        for (const std::string& result : results) ASSERT_EQ(result, expected + std::string(200, 'y')) << round;
    }
}

TEST_F(HashFileTest, Failures) {
    fs::path missing = folder_ / "missing.bin";
    // A missing file gives "Cannot verify", while the folder below gets past opening and gives
    // "Cannot read".
    try {
        hash_file(missing);
        FAIL() << "no error";
    } catch (const SetupError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot verify " + missing.string());
    }
    // A folder opens on this platform, but cannot be read.
    try {
        hash_file(folder_);
        FAIL() << "no error";
    } catch (const SetupError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot read " + folder_.string());
    }
}

}  // namespace
}  // namespace tessavon::setup
