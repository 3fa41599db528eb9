// Small disc images for the procedure's tests: a speech-table boot executable and the given game files, and a
// sound bank to put among them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/sha256.h"
#include "forge/adpcm_encoder.h"
#include "forge/archive_store_writer.h"
#include "forge/iso_writer.h"
#include "forge/pcm_signal.h"
#include "forge/sound_bank_writer.h"
#include "forge/speech_table_writer.h"

namespace tessavon::setup::testing_support {

struct ForgedDisc {
    std::filesystem::path iso;
    Bytes executable;
    std::string elf_sha256;
};

// `files` maps archive paths ("/archive/...") to their bytes.
inline ForgedDisc forge_disc(const std::filesystem::path& iso, const std::map<std::string, Bytes>& files,
                             std::uint32_t seed = 1) {
    ForgedDisc disc{iso, forge::make_speech_executable(forge::patterned_speech_tables(seed)), {}};
    disc.elf_sha256 = sha256_hex(disc.executable);
    forge::ArchiveStore store = forge::make_archive_store(files);
    std::vector<forge::IsoRootEntry> entries(3);
    entries[0].name = "SLUS_990.77";
    entries[0].content = disc.executable;
    entries[1].name = "OS.FAT";
    entries[1].content = std::move(store.fat);
    entries[2].name = "OS.SNP";
    entries[2].content = std::move(store.snp);
    forge::write_iso_image(iso, entries);
    return disc;
}

// A keyed sound bank of one program whose two tones play two short samples.
inline forge::SoundBankFiles two_tone_sound_bank() {
    forge::SoundBankDesign bank;
    forge::EffectProgram program;
    program.tones = {forge::EffectTone{}, forge::EffectTone{.sample = 1}};
    bank.programs = {program};
    bank.samples = {forge::encode_adpcm(forge::synthetic_pcm(280, 1)),
                    forge::encode_adpcm(forge::synthetic_pcm(84, 2))};
    return forge::write_sound_bank(bank);
}

}  // namespace tessavon::setup::testing_support
