// MovieHash gives the SHA-256 of everything added, however it is split.
#include "movie/movie_hash.h"

#include <gtest/gtest.h>

#include "core/sha256.h"

namespace tessavon::setup {
namespace {

TEST(MovieHash, MatchesKnownDigests) {
    // Finishing with nothing added is valid and gives the SHA-256 of zero bytes.
    MovieHash empty;
    EXPECT_EQ(empty.finish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    MovieHash abc;
    abc.add(as_bytes("ab"));
    // An empty piece between two real ones must not disturb the digest, which stays that of "abc".
    abc.add(as_bytes(""));
    abc.add(as_bytes("c"));
    EXPECT_EQ(abc.finish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(MovieHash, RowByRowEqualsTheWholeStream) {
    Bytes stream(3 * 1920 * 17);
    // The shifted term breaks the 256-byte period of i * 31. Without it rows 0 and 2, 3840 bytes
    // apart, would be identical and could be swapped unnoticed.
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    MovieHash hash;
    for (std::size_t row = 0; row < 17 * 3; ++row) hash.add(subview(stream, row * 1920, 1920));
    EXPECT_EQ(hash.finish(), sha256_hex(stream));
}

}  // namespace
}  // namespace tessavon::setup
