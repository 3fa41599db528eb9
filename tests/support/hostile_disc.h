// Demo discs with one crafted member (or bank) that would make gigabytes if it were converted in full, for the
// tests and the benchmark that show each fails fast and small.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "core/text.h"
#include "disc/disc.h"
#include "disc/game_archive.h"
#include "forge/archive_store_writer.h"
#include "forge/game_archive_writer.h"
#include "forge/iso_writer.h"

namespace tessavon::setup::testing_support {

inline void put_u16(Bytes& bytes, std::uint64_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// 128 groups that are all one group of 4096 sequence starts, all the start of one 9990-event sequence.
inline void share_one_long_sequence(ArchiveMembers& members) {
    Bytes& header = members.at("se000.hd");
    const auto groups = static_cast<std::uint32_t>(header.size());
    put_u32(header, 28, groups);
    append_u16le(header, 127);
    const std::uint16_t group = 2 + 2 * 128;
    for (int j = 0; j < 128; ++j) append_u16le(header, group);
    append_u16le(header, 4095);
    const std::uint16_t sequence = group + 2 + 2 * 4096;
    for (int i = 0; i < 4096; ++i) append_u16le(header, sequence);
    for (int e = 0; e < 9990; ++e) header.insert(header.end(), {0xB0, 0x01, 0x10, 0x20, 0x30, 0x01});
    header.insert(header.end(), {0xFF, 0x2F, 0x00});
}

// 32 programs of 128 keys, each key a sample of its own in a 256 KiB body whose only end is its last block.
inline void spread_samples_over_one_run(ArchiveMembers& members) {
    Bytes& header = members.at("se000.hd");
    Bytes& body = members.at("se000.bd");
    body.assign(256 << 10, 0);
    body[body.size() - 16 + 1] = 1;
    put_u32(header, 4, static_cast<std::uint32_t>(body.size()));
    const auto table = static_cast<std::uint32_t>(header.size());
    put_u32(header, 36, table);
    append_u16le(header, 31);
    const std::uint16_t program_size = 8 + 16 * 128;
    for (std::uint16_t u = 0; u < 32; ++u)
        append_u16le(header, static_cast<std::uint16_t>(2 + 2 * 32 + u * program_size));
    for (std::uint32_t u = 0; u < 32; ++u) {
        header.insert(header.end(), {0xFF, 0, 0, 0, 0, 0, 0, 127});
        for (std::uint32_t k = 0; k < 128; ++k) {
            Bytes tone(16, 0);
            put_u16(tone, 4, static_cast<std::uint16_t>((u * 128 + k) * 64 / 8));
            header.insert(header.end(), tone.begin(), tone.end());
        }
    }
}

// 4096 lines, the recipe's among them, all one 256 KiB run of ADPCM without an end.
inline void share_one_voice_run(ArchiveMembers& members) {
    const std::uint32_t lines = 4096;
    const std::uint32_t data = 16 + 32 * lines;
    const std::uint32_t length = 256 << 10;
    Bytes bank;
    for (std::uint32_t word : {0x20327673u, 0x20000u, lines, data}) append_u32le(bank, word);
    for (std::uint32_t e = 0; e < lines; ++e) {
        for (std::uint32_t word : {e < 3 ? 9 + e : 100000 + e, data, 0u, length, length, 0u, 22050u, 0u}) {
            append_u32le(bank, word);
        }
    }
    bank.resize(data + length, 0);
    members.at("vo000.vb") = bank;
}

// 8192 items whose names all point at one 256 KiB string without an end.
inline void share_one_endless_name(ArchiveMembers& members) {
    const std::uint32_t records = 8192;
    Bytes table = {'i', 't', 'd', ' '};
    for (std::uint32_t word : {0x10000u, records, 0u}) append_u32le(table, word);
    const std::uint32_t strings = 16 + 32 * records;
    for (std::uint32_t r = 0; r < records; ++r) {
        for (std::uint32_t word : {r, 0u, 0u, 0u, strings, strings, 0u, 0u}) append_u32le(table, word);
    }
    table.resize(strings + (256 << 10), 'A');
    members.at("items.itd") = table;
}

// The demo disc in `demo_folder` with the archive file `archive` changed by `craft`; other files stay as they are.
inline void forge_hostile_disc(const std::filesystem::path& demo_folder, const std::filesystem::path& iso,
                               const std::string& archive, const std::function<void(ArchiveMembers&)>& craft) {
    Disc demo(demo_folder / "Tessavon.iso", std::string(as_text(read_file(demo_folder / "elf_sha256.txt"))));
    std::map<std::string, Bytes> files;
    for (const auto& [path, extent] : demo.archive_files()) files[path] = demo.read_archive_file(path);
    const bool packed = archive.ends_with(".a");
    ArchiveMembers members;
    if (packed) {
        members = parse_archive(files.at(archive));
    } else {
        members[archive.substr(archive.rfind('/') + 1)] = files.at(archive);
    }
    craft(members);
    if (packed) {
        std::vector<forge::GameArchiveMember> written;
        for (auto& [name, content] : members) written.emplace_back(name, content);
        files[archive] = forge::make_game_archive(written);
    } else {
        files[archive] = members.begin()->second;
    }
    forge::ArchiveStore store = forge::make_archive_store(files);
    forge::write_iso_image(
        iso, {{"SLUS_990.77", demo.executable()}, {"OS.FAT", std::move(store.fat)}, {"OS.SNP", std::move(store.snp)}});
}

struct HostileMember {
    const char* what;
    std::string archive;
    std::function<void(ArchiveMembers&)> craft;
    std::string failing_path;  // the installed file whose conversion stops
};

inline std::vector<HostileMember> hostile_members() {
    return {
        {"one sequence started 524288 times", "/archive/sound/effects.a", share_one_long_sequence,
         "sound/effects/se000/bank.tsv"},
        {"4096 samples running to the end of the body", "/archive/sound/effects.a", spread_samples_over_one_run,
         "sound/effects/se000/samples/000.wav"},
        {"4096 voice lines of one run", "/archive/voice/stage00.a", share_one_voice_run, "voice/vo000/9.wav"},
        {"8192 items of one endless name", "/archive/text/items.itd", share_one_endless_name, "text/inventory.tsv"},
    };
}

}  // namespace tessavon::setup::testing_support
