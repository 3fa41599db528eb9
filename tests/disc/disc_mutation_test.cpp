// Truncated and randomly changed images, archive directories and archives: a reader succeeds or throws SetupError.
#include <gtest/gtest.h>

#include "disc/archive_directory.h"
#include "disc/disc.h"
#include "disc/game_archive.h"
#include "disc_fixture.h"
#include "forge/game_archive_writer.h"

namespace tessavon::setup {
namespace {

using testing::TemporaryFolder;

// A fixed sequence of changes per seed, so a failing case can be replayed.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : seed_(seed), random_(seed) {}

    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : random_() % bound; }

    // Changes a few bytes inside [start, end), often to values that sit on a limit.
    void mutate(Bytes& bytes, std::uint64_t start, std::uint64_t end) {
        end = std::min<std::uint64_t>(end, bytes.size());
        if (start >= end) return;
        static const std::uint8_t edges[] = {0x00, 0x01, 0x02, 0x10, 0x20, 0x21, 0x2F, 0x30, 0x7F, 0x80, 0xFF};
        for (std::uint64_t count = 1 + below(4); count > 0; --count) {
            std::uint8_t value = below(2) == 0 ? edges[below(std::size(edges))] : static_cast<std::uint8_t>(random_());
            bytes[start + below(end - start)] = value;
        }
    }

    void truncate(Bytes& bytes) { bytes.resize(below(bytes.size())); }

    // Every tenth seed truncates; the others change bytes inside [start, end).
    void truncate_or_mutate(Bytes& bytes, std::uint64_t start, std::uint64_t end) {
        if (seed_ % 10 == 0) {
            truncate(bytes);
        } else {
            mutate(bytes, start, end);
        }
    }

private:
    std::uint32_t seed_;
    std::mt19937 random_;
};

// Runs the reader; SetupError is a refusal, anything else escapes and fails the test.
template <typename Read>
bool read_or_refuse(Read read) {
    try {
        read();
        return true;
    } catch (const SetupError&) {
        return false;
    }
}

Bytes sample_archive() {
    return forge::make_game_archive({{"one.hd", testing::pattern_bytes(100, 1)},
                                     {"one.bd", testing::pattern_bytes(300, 2)},
                                     {"two.sq", testing::pattern_bytes(128, 3)}});
}

std::map<std::string, Bytes> mutation_game_files() {
    std::map<std::string, Bytes> files = testing::sample_game_files();
    files["/archive/sound/b.a"] = sample_archive();
    return files;
}

TEST(DiscMutation, ImagesAreReadOrRefusedWithSetupError) {
    TemporaryFolder folder;
    testing::DiscParts parts = testing::disc_parts(mutation_game_files());
    const Bytes image = parts.image();
    const std::filesystem::path path = folder / "mutated.iso";
    write_file(path, image);
    Extent fat;
    {
        Disc disc(path, parts.digest());
        fat = disc.root_files().at("OS.FAT");
    }
    // The descriptor, the root directory and the archive directory are where the reader makes decisions.
    const std::uint64_t regions[][2] = {
        {32768, 32768 + 2048}, {20 * 2048, 21 * 2048}, {fat.offset, fat.offset + fat.size}};

    int accepted = 0;
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        Mutator mutator(seed);
        Bytes mutated = image;
        const auto& region = regions[seed % std::size(regions)];
        mutator.truncate_or_mutate(mutated, region[0], region[1]);
        write_file(path, mutated);
        bool read = read_or_refuse([&] {
            Disc disc(path, parts.digest());
            for (const auto& [name, extent] : disc.archive_files()) {
                Bytes content = disc.read_archive_file(name);
                if (name.ends_with(".a")) read_or_refuse([&] { parse_archive(content); });
            }
        });
        accepted += read ? 1 : 0;
    }
    // Some changes hit bytes the reader skips, most hit bytes it checks: both paths ran.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 300);
}

TEST(DiscMutation, ArchiveDirectoriesAreReadOrRefusedWithSetupError) {
    forge::ArchiveStore store = forge::make_archive_store(mutation_game_files());
    const Extent snp{1 << 20, store.snp.size()};
    int accepted = 0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        Mutator mutator(seed);
        Bytes fat = store.fat;
        // Mostly the record table; now and then the header.
        mutator.truncate_or_mutate(fat, seed % 7 == 0 ? 0 : 128, fat.size());
        accepted += read_or_refuse([&] { index_archive_directory(fat, snp, (1 << 20) + snp.size); }) ? 1 : 0;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 400);
}

TEST(DiscMutation, GameArchivesAreReadOrRefusedWithSetupError) {
    const Bytes archive = sample_archive();
    int accepted = 0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        Mutator mutator(seed);
        Bytes mutated = archive;
        mutator.truncate_or_mutate(mutated, 0, seed % 3 == 0 ? mutated.size() : 16 + 48 * 3);
        accepted += read_or_refuse([&] { parse_archive(mutated); }) ? 1 : 0;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 400);
}

}  // namespace
}  // namespace tessavon::setup
