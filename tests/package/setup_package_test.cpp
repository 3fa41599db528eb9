// Loading, listing and extracting "TVSETUP1" packages: every failure message, the limits, installed names.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "package/setup_package.h"
#include "package_fixture.h"

namespace tessavon::setup {
namespace {

using namespace package_testing;

// The limit for both the announced size and the stored length of a member. Exactly this value
// passes the extent check and one more fails it.
constexpr std::uint64_t one_gib = 1073741824;

// Covers construction alone, so a message from here means that the package was refused before any
// member was extracted.
std::string load_failure(const Bytes& bytes) {
    try {
        SetupPackage package{ByteView(bytes)};
    } catch (const SetupError& error) {
        return error.what();
    }
    return "loaded";
}

// Loading and extracting share one try block, so the message alone tells which of the two failed.
// A case meant for extraction must therefore use a container that loads.
std::string extract_failure(const Bytes& bytes, const std::string& path) {
    try {
        SetupPackage package{ByteView(bytes)};
        package.extract(path);
    } catch (const SetupError& error) {
        return error.what();
    }
    return "extracted";
}

TEST(SetupPackage, LoadsMembersInContainerOrderAndExtractsThem) {
    const std::string large = as_string(text_bytes(200000, 31));
    const Bytes bytes =
        container({entry("recipe.json", "{\"assets\": []}"), entry("program/windows/tessavon.exe", large),
                   entry("program/shared/licenses/a.txt", "x")});
    const SetupPackage package{ByteView(bytes)};
    // An assertion and not an expectation, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(package.members().size(), 3u);
    EXPECT_EQ(package.members()[0].path, "recipe.json");
    EXPECT_EQ(package.members()[1].path, "program/windows/tessavon.exe");
    // The size is that of the extracted content, not of the stored data. The digest below likewise
    // covers the content.
    EXPECT_EQ(package.members()[1].size, large.size());
    EXPECT_EQ(package.members()[1].sha256, sha256_hex(as_bytes(large)));
    EXPECT_EQ(package.extract("program/windows/tessavon.exe"), to_bytes(as_bytes(large)));
    EXPECT_EQ(package.extract("program/shared/licenses/a.txt"), Bytes{'x'});
    // The views look into the package's own copy, not into the caller's bytes.
    for (const PackageMember& member : package.members()) {
        EXPECT_FALSE(member.data.data() >= bytes.data() && member.data.data() < bytes.data() + bytes.size());
    }
}

TEST(SetupPackage, ReadsPathAndDigestUpToTheirFirstNul) {
    RawEntry padded = entry("recipe.json", "{}");
    // Announces a path field of 40 bytes for a name of 11 characters. If the padding stayed in the
    // path, the lookup by "recipe.json" below would miss.
    padded.path_field = 40;
    // The container is a temporary that is gone after this statement. The package can still be
    // used because it holds its own copy of the bytes.
    const SetupPackage package{ByteView(container({padded}))};
    EXPECT_EQ(package.members()[0].path, "recipe.json");
    EXPECT_EQ(package.extract("recipe.json"), (Bytes{'{', '}'}));
}

TEST(SetupPackage, EmptyPackageHasNoMembers) {
    const Bytes bytes = container({});
    // The smallest package is the 8-byte magic followed by a 4-byte member count of zero.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_TRUE(SetupPackage{ByteView(bytes)}.members().empty());
}

TEST(SetupPackage, AcceptsPathsOfUpTo512Bytes) {
    const std::string prefix = "program/shared/";
    // The prefix has 15 characters, so 497 letters fill the path up to exactly 512 bytes. The
    // extra letter below makes 513, which is refused.
    const std::string longest = prefix + std::string(512 - prefix.size(), 'a');
    const SetupPackage package{ByteView(container({entry(longest, "x")}))};
    EXPECT_EQ(package.members()[0].path, longest);
    EXPECT_EQ(load_failure(container({entry(longest + "a", "x")})), "Invalid package file extent");
}

TEST(SetupPackage, EmbeddedPackageIsMissingFromBinariesWithoutOne) {
    try {
        // The default constructor looks for the package embedded in the running program. Finding
        // none has its own message, different from the one for a package of no bytes.
        SetupPackage package;
        FAIL() << "this test binary carries no package";
    } catch (const SetupError& error) {
        EXPECT_STREQ(error.what(), "The embedded setup package is missing");
    }
}

TEST(SetupPackage, RefusesBrokenContainers) {
    // The entries below are copies of this valid one with a single field changed, or two for the
    // limit case, so each refusal can be traced to that change.
    const RawEntry good = entry("recipe.json", "{}");
    RawEntry long_path = good;
    long_path.path_field = 513;
    RawEntry huge = good;
    huge.size = one_gib + 1;
    RawEntry huge_stored = good;
    huge_stored.stored_field = one_gib + 1;
    RawEntry largest = good;  // both sizes at the limit pass the extent check, then the data is missing
    largest.size = one_gib;
    largest.stored_field = one_gib;
    RawEntry past_end = good;
    // Announces one byte more than the entry really has. The field changes just the announced
    // length, not the data written.
    past_end.stored_field = good.stored.size() + 1;
    // One surplus byte after a complete package: the loader requires the members to use up the
    // container exactly. The case that ends inside an entry reuses these bytes, cut to 40.
    Bytes trailing = container({good});
    trailing.push_back(0);
    // Announces 4097 members but supplies none. The count is checked before an entry is read, so
    // this gives "Too many package files", while 4096 passes that check and fails on the absent
    // first entry.
    Bytes many = container({}, 4097);
    const Bytes plenty = container({}, 4096);

    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    // The magic with a NUL needs its explicit length of 8, or the string would end at seven
    // characters. The duplicate has different content, so the path alone makes it one. Path rules
    // apply while loading, before anything is extracted: "con.txt" is refused despite its
    // extension, and "\xC3(" is a UTF-8 lead byte without its continuation byte.
    const std::vector<Case> cases = {
        {"no bytes", {}, "Cannot read embedded setup package"},
        {"wrong magic", container({good}, ~0u, "TVSETUP2"), "Invalid setup package"},
        {"magic cut by a NUL", container({good}, ~0u, std::string("TVSETUP\0", 8)), "Invalid setup package"},
        {"ends inside the magic", Bytes{'T', 'V'}, "Source data extent is out of bounds"},
        {"ends inside the count", Bytes{'T', 'V', 'S', 'E', 'T', 'U', 'P', '1', 0},
         "Source data extent is out of bounds"},
        {"4097 members", many, "Too many package files"},
        {"4096 members announced, none there", plenty, "Source data extent is out of bounds"},
        {"path of 513 bytes", container({long_path}), "Invalid package file extent"},
        {"size above 1 GiB", container({huge}), "Invalid package file extent"},
        {"stored length above 1 GiB", container({huge_stored}), "Invalid package file extent"},
        {"sizes of 1 GiB", container({largest}), "Source data extent is out of bounds"},
        {"stored data past the end", container({past_end}), "Source data extent is out of bounds"},
        {"ends inside an entry", Bytes(trailing.begin(), trailing.begin() + 40), "Source data extent is out of bounds"},
        {"duplicate path", container({good, entry("recipe.json", "[]")}), "Duplicate package file"},
        {"absolute path", container({entry("/program/x", "x")}), "Absolute installed filename"},
        {"dot-dot component", container({entry("program/../x", "x")}), "Unsafe installed path component"},
        {"backslash", container({entry("program\\x", "x")}), "Unsafe installed filename"},
        {"empty path", container({entry("", "x")}), "Unsafe installed filename"},
        {"device name", container({entry("program/windows/con.txt", "x")}), "Reserved Windows installed filename"},
        {"invalid UTF-8", container({entry("program/\xC3(", "x")}), "Invalid UTF-8 text"},
        {"byte after the last member", trailing, "Unexpected setup package bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_failure(c.bytes), c.message);
    }
}

TEST(SetupPackage, ExtractionChecksTheMemberTheDataAndTheDigest) {
    RawEntry wrong_digest = entry("recipe.json", "{}");
    // The digest of "[]", which is as long as "{}". The size therefore still fits and the digest
    // alone can reveal the difference.
    wrong_digest.sha256 = sha256_hex(as_bytes("[]"));
    RawEntry uppercase = entry("recipe.json", "{}");
    // The digest comparison is case-sensitive, so the same value in capitals fails. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    for (char& c : uppercase.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    RawEntry short_digest = entry("recipe.json", "{}");
    // Leaves 63 of the 64 hex digits, all of them correct: a matching prefix is not enough.
    short_digest.sha256.resize(63);
    RawEntry wrong_size = entry("recipe.json", "{}");
    // The stored data makes 2 bytes but the entry announces 3. That counts as a failed extraction
    // and is reported before the digest matters.
    wrong_size.size = 3;
    RawEntry broken_stream = entry("program/a", std::string(5000, 'a'));
    broken_stream.stored[40] ^= 0xFF;  // inside the code table
    RawEntry broken_header = entry("recipe.json", "{}");
    broken_header.stored[7] = 3;

    struct Case {
        std::string name;
        RawEntry member;
        std::string message;
    };
    // The two messages mark two stages. Data that cannot be turned into the announced number of
    // bytes "cannot be extracted"; data that can, but whose digest differs, "failed verification".
    const std::vector<Case> cases = {
        {"digest of other bytes", wrong_digest, "Setup package file failed verification"},
        {"uppercase digest", uppercase, "Setup package file failed verification"},
        {"digest one character short", short_digest, "Setup package file failed verification"},
        {"size that the data does not make", wrong_size, "Cannot extract setup package file"},
        {"broken code table", broken_stream, "Cannot extract setup package file"},
        {"wrong algorithm", broken_header, "Cannot extract setup package file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for the member by its own path, so the lookup succeeds and the failure comes from
        // its data or digest.
        EXPECT_EQ(extract_failure(container({c.member}), c.member.path), c.message);
    }
    // Lookup compares the whole name exactly: neither a shortened name nor one in different case
    // finds the member.
    EXPECT_EQ(extract_failure(container({entry("recipe.json", "{}")}), "recipe.jso"),
              "Missing setup package file: recipe.jso");
    EXPECT_EQ(extract_failure(container({entry("recipe.json", "{}")}), "Recipe.json"),
              "Missing setup package file: Recipe.json");
}

TEST(SetupPackage, StoredChunkIsCopiedWithoutDecoding) {
    // Bytes that are no valid stream: they come back only if the chunk is copied.
    const std::string content = "\x01\x02\x03 stored";
    RawEntry stored{"program/linux/lib/x.so", content.size(), sha256_hex(as_bytes(content)), {}};
    // The stored form is a header, a 32-bit chunk length and the chunk. The content has 10 bytes
    // and so does the chunk; a chunk as long as its output is taken as stored, and so it is
    // copied.
    stored.stored = compression_header(content.size(), content.size());
    append_u32le(stored.stored, static_cast<std::uint32_t>(content.size()));
    stored.stored.insert(stored.stored.end(), content.begin(), content.end());
    EXPECT_EQ(SetupPackage{ByteView(container({stored}))}.extract(stored.path), to_bytes(as_bytes(content)));
}

TEST(SetupPackage, InstalledNamesFollowThePlatformPrefixes) {
    struct Case {
        std::string path;
        std::optional<std::string> windows;
        std::optional<std::string> steamdeck;
    };
    // Files under "program/shared/" go to both platforms, the others to one, and the prefix is
    // stripped while deeper folders stay, as in "lib/libx.so.1". No value means that the file is
    // not installed there. The prefix must match in case and include its last slash, which rules
    // out "program/linuxish/a" and a bare "program/shared".
    const std::vector<Case> cases = {
        {"recipe.json", std::nullopt, std::nullopt},
        {"program/shared/licenses/a.txt", "licenses/a.txt", "licenses/a.txt"},
        {"program/windows/tessavon.exe", "tessavon.exe", std::nullopt},
        {"program/linux/launch.sh", std::nullopt, "launch.sh"},
        {"program/linux/lib/libx.so.1", std::nullopt, "lib/libx.so.1"},
        {"program/Linux/launch.sh", std::nullopt, std::nullopt},
        {"program/shared", std::nullopt, std::nullopt},
        {"program/linuxish/a", std::nullopt, std::nullopt},
        {"other/program/shared/a", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(installed_name(c.path, Platform::windows), c.windows);
        EXPECT_EQ(installed_name(c.path, Platform::steamdeck), c.steamdeck);
    }
    EXPECT_EQ(platform_name(Platform::windows), "windows");
    // The platform is called "steamdeck" although its own files lie under "program/linux/".
    EXPECT_EQ(platform_name(Platform::steamdeck), "steamdeck");
}

// Whatever the bytes, loading and extracting either succeed or fail with a SetupError: never a crash,
// never another exception (the sanitizer build also checks that nothing is read or written out of bounds).
TEST(SetupPackage, MutatedPackagesLoadOrFailCleanly) {
    const std::string text = as_string(text_bytes(90000, 32));
    const std::string noise = as_string(random_bytes(300, 33));
    const Bytes original = container({entry("recipe.json", "{\"assets\": []}"), entry("program/linux/tessavon", text),
                                      entry("program/shared/n.bin", noise)});
    // The C++ standard fixes the sequence of mt19937 for a given seed, so a round reported as
    // failing can be repeated exactly.
    std::mt19937 random(34);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes bytes = original;
        // Kind 0 cuts the package short, 1 overwrites bytes, 2 flips single bits and 3 inserts
        // bytes, which shifts everything behind them.
        const unsigned kind = random() % 4;
        if (kind == 0) {
            // The remainder is below the old size, so the result is always shorter and may be
            // empty.
            bytes.resize(random() % bytes.size());
        } else {
            const unsigned changes = 1 + random() % 4;
            for (unsigned i = 0; i < changes; ++i) {
                // Drawn anew for each change against the current size, because an insertion makes
                // the package longer.
                std::size_t at = random() % bytes.size();
                if (kind == 1) bytes[at] = static_cast<std::uint8_t>(random());
                if (kind == 2) bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                if (kind == 3)
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
            }
        }
        try {
            SetupPackage package{ByteView(bytes)};
            // The inner try lets one damaged member fail without skipping the members after it.
            // Exceptions of other types pass through to the outer handler, which reports the
            // round.
            for (const PackageMember& member : package.members()) {
                try {
                    package.extract(member.path);
                } catch (const SetupError&) {
                }
            }
            // Counts packages that loaded, even if some of their members could not be extracted.
            ++loaded;
        } catch (const SetupError&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << "round " << round << ": " << error.what();
        }
    }
    // Without this the test could pass with every package refused at loading, and extraction would
    // never have run on damaged data.
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace tessavon::setup
