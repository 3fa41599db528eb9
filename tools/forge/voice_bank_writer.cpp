// Voice banks of both versions, with facial tracks and, for version 2, parts kept in a streamed file.
#include "forge/voice_bank_writer.h"

#include <cstring>
#include <stdexcept>

namespace tessavon::setup::forge {
namespace {

// Writes voice lines into a bank made of a 16-byte header, a table of fixed-size entries and the
// data behind it. The table is reserved in full first, then each line appends its sound and
// optional facial track and fills in its own entry. In version 2 a line may keep only the front of
// its sound in the bank, and the rest goes to the stream buffer in whole sectors. The returned
// entry and facial offsets have one element per line, empty lines included.
constexpr std::uint32_t sector_size = 2048;

void put_u32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append_u32(Bytes& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    put_u32(out, out.size() - 4, value);
}

std::uint32_t here(const Bytes& out) {
    return static_cast<std::uint32_t>(out.size());
}

// A 16-byte header and 20 bytes per pose, so two poses take 56 bytes.
void append_facial_track(Bytes& out, const FacialTrack& track) {
    append_u32(out, static_cast<std::uint32_t>(track.poses.size()));
    append_u32(out, track.length);
    append_u32(out, 0);
    append_u32(out, 0);
    for (const FacialPose& pose : track.poses) {
        std::uint32_t bits;
        std::memcpy(&bits, &pose.w, sizeof bits);
        append_u32(out, pose.a);
        append_u32(out, pose.b);
        append_u32(out, pose.c);
        append_u32(out, 0);
        append_u32(out, bits);
    }
}

}  // namespace

VoiceBankFiles write_voice_bank(const std::vector<VoiceLine>& lines, int version) {
    if (version != 1 && version != 2) throw std::invalid_argument("Voice bank version must be 1 or 2");
    const std::uint32_t entry_size = version == 2 ? 32 : 16;
    VoiceBankFiles files;
    Bytes& out = files.bank;
    out.assign(16 + entry_size * lines.size(), 0);
    put_u32(out, 0, version == 2 ? 0x20327673 : 0x20207673);
    put_u32(out, 4, version == 2 ? 0x20000 : 0x10000);
    put_u32(out, 8, static_cast<std::uint32_t>(lines.size()));
    // The end of the entry table, where the first line's data will start: 80 for two lines in
    // version 2.
    put_u32(out, 12, here(out));

    for (std::size_t e = 0; e < lines.size(); ++e) {
        const VoiceLine& line = lines[e];
        std::uint32_t entry = 16 + entry_size * static_cast<std::uint32_t>(e);
        files.entries.push_back(entry);
        put_u32(out, entry, line.id);
        // An empty line stores only its id; the rest of its entry stays zero.
        if (line.empty) {
            files.facial.push_back(0);
            continue;
        }
        auto length = static_cast<std::uint32_t>(line.adpcm.size());
        // Version 1 ignores a requested split and keeps the whole sound in the bank.
        std::uint32_t in_bank = version == 2 ? line.in_bank.value_or(length) : length;
        // The split must fall on a multiple of 16. Zero is allowed and sends the whole sound to
        // the stream.
        if (in_bank > length || in_bank % 16) throw std::invalid_argument("Bad in-bank length of a voice line");

        std::uint32_t data = here(out);
        out.insert(out.end(), line.adpcm.begin(), line.adpcm.begin() + in_bank);
        // Stays 0 when nothing is streamed, which is also the first streamed line's sector;
        // comparing the in-bank length with the full length tells them apart.
        std::uint32_t sector = 0;
        if (in_bank < length) {
            // The division is exact because each earlier tail was padded to a whole sector.
            sector = here(files.stream) / sector_size;
            files.stream.insert(files.stream.end(), line.adpcm.begin() + in_bank, line.adpcm.end());
            // A first tail of 3000 bytes grows to 4096, so the next one starts at sector 2.
            files.stream.resize((files.stream.size() + sector_size - 1) / sector_size * sector_size, 0);
        }
        std::uint32_t facial = 0;
        if (line.facial) {
            facial = here(out);
            append_facial_track(out, *line.facial);
        }
        files.facial.push_back(facial);
        put_u32(out, entry + 4, data);
        put_u32(out, entry + 8, facial);
        // The full length in both versions, including the part held in the stream.
        put_u32(out, entry + 12, length);
        if (version == 2) {
            put_u32(out, entry + 16, in_bank);
            put_u32(out, entry + 20, sector);
            put_u32(out, entry + 24, line.rate);
        }
    }
    return files;
}

}  // namespace tessavon::setup::forge
