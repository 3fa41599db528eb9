// Small disc images for the disc tests: a boot executable, an archive store and extra root files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/sha256.h"
#include "disc/disc.h"
#include "forge/archive_store_writer.h"
#include "forge/elf_writer.h"
#include "forge/iso_writer.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::testing {

using TemporaryFolder = testing_support::ScratchFolder;

inline Bytes sample_executable() {
    forge::ElfWriter writer;
    writer.add_segment(0x00100000, 4096);
    writer.place_u32(0x00100008, 0x03E00008);
    return writer.write();
}

inline Bytes pattern_bytes(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

inline std::map<std::string, Bytes> sample_game_files() {
    return {
        {"/archive/data/a.bin", pattern_bytes(3000, 1)},
        {"/archive/data/empty.bin", {}},
        {"/archive/sound/b.a", pattern_bytes(4096, 2)},
        {"/archive/top.txt", pattern_bytes(17, 3)},
    };
}

// The parts of one disc; a test changes what it needs, then writes the image.
struct DiscParts {
    Bytes executable = sample_executable();
    std::string executable_name = "SLUS_990.77";
    Bytes fat;
    Bytes snp;
    std::vector<forge::IsoRootEntry> extra_entries;
    forge::IsoWriterOptions options;
    bool with_fat = true;
    bool with_snp = true;

    std::string digest() const { return sha256_hex(executable); }

    std::vector<forge::IsoRootEntry> entries() const {
        std::vector<forge::IsoRootEntry> entries = extra_entries;
        if (!executable_name.empty()) entries.push_back({executable_name, executable});
        if (with_fat) entries.push_back({"OS.FAT", fat});
        if (with_snp) entries.push_back({"OS.SNP", snp});
        return entries;
    }

    Bytes image() const { return forge::make_iso_image(entries(), options); }

    std::filesystem::path write(const TemporaryFolder& folder, const std::string& name = "disc.iso") const {
        std::filesystem::path path = folder / name;
        forge::write_iso_image(path, entries(), options);
        return path;
    }
};

inline DiscParts disc_parts(const std::map<std::string, Bytes>& files = sample_game_files(),
                            const forge::ArchiveStoreOptions& store_options = {}) {
    forge::ArchiveStore store = forge::make_archive_store(files, store_options);
    DiscParts parts;
    parts.fat = std::move(store.fat);
    parts.snp = std::move(store.snp);
    parts.extra_entries.push_back({"SYSTEM.CNF", Bytes{'B', 'O', 'O', 'T', '2', '\n'}});
    return parts;
}

using testing_support::setup_error_message;

// One change to the sample disc, and the message that opening the changed disc must fail with.
struct DiscFault {
    std::string name;
    std::function<void(DiscParts&)> change;
    std::string message;
};

// Writes the sample disc once with each fault and expects opening it to fail with that fault's message.
inline void expect_fault_messages(const std::vector<DiscFault>& faults) {
    TemporaryFolder folder;
    for (const DiscFault& fault : faults) {
        DiscParts parts = disc_parts();
        fault.change(parts);
        std::filesystem::path path = parts.write(folder);
        EXPECT_EQ(setup_error_message([&] { Disc disc(path, parts.digest()); }), fault.message) << fault.name;
    }
}

}  // namespace tessavon::setup::testing
