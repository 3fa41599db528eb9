// Voice banks to one WAV file per voice line, with the line's facial track as an "lfac" chunk.
#include "convert/voice_bank.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "convert/adpcm.h"
#include "convert/wav.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

constexpr std::uint32_t signature_v2 = 0x20327673;  // "sv2 "
constexpr std::uint32_t signature_v1 = 0x20207673;  // "sv  "
constexpr std::uint32_t max_entries = 4096;
constexpr std::uint32_t version1_rate = 13230;
constexpr std::uint64_t sector_size = 2048;
constexpr std::uint32_t max_poses = 65536;
constexpr std::uint64_t pose_size = 20;

struct VoiceEntry {
    std::uint32_t id = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t facial_offset = 0;
    std::uint32_t length = 0;
    std::uint32_t in_bank = 0;
    std::uint32_t sector = 0;
    std::uint32_t rate = version1_rate;
};

// The line's ADPCM data: the part in the bank, then the part in the streamed file.
struct VoiceData {
    ByteView bank_part;
    ByteView stream_part;

    ByteView block(std::uint64_t index) const {
        std::uint64_t offset = index * adpcm_block_size;
        if (offset < bank_part.size()) return subview(bank_part, offset, adpcm_block_size);
        return subview(stream_part, offset - bank_part.size(), adpcm_block_size);
    }
};

// Number of blocks up to and including the first end-flagged one (or all of them), each checked; more than
// `max_blocks` fail with OutputTooLarge(`name`) as soon as they are met.
std::uint64_t blocks_to_decode(const VoiceData& data, std::uint64_t max_blocks, const std::string& name) {
    std::uint64_t total = (data.bank_part.size() + data.stream_part.size()) / adpcm_block_size;
    for (std::uint64_t index = 0; index < total; ++index) {
        check_output_size(index + 1, max_blocks, name);
        ByteView block = data.block(index);
        check_adpcm_block_header(block);
        if (read_u8(block, 1) & 1) return index + 1;
    }
    return total;
}

// The "lfac" chunk of a facial track, checked pose by pose; one larger than `limit` fails with
// OutputTooLarge(`name`) before its poses are read.
Bytes facial_chunk(ByteView bank, std::uint32_t facial, std::uint64_t limit, const std::string& name) {
    std::uint32_t poses = read_u32le(bank, facial);
    std::uint32_t length = read_u32le(bank, std::uint64_t{facial} + 4);
    require(poses >= 2 && poses <= max_poses && length != 0 && read_u32le(bank, std::uint64_t{facial} + 8) == 0 &&
                read_u32le(bank, std::uint64_t{facial} + 12) == 0,
            "Invalid voice facial track");
    check_output_size(20 + 16 * std::uint64_t{poses}, limit, name);

    Bytes chunk;
    chunk.reserve(20 + 16 * std::uint64_t{poses});
    chunk.insert(chunk.end(), {'l', 'f', 'a', 'c'});
    append_u32le(chunk, 12 + 16 * poses);
    append_u32le(chunk, 1);
    append_u32le(chunk, poses);
    append_u32le(chunk, length);
    for (std::uint64_t r = 0; r < poses; ++r) {
        // Read pose by pose: a bad pose is reported even when the table runs past the bank.
        ByteView pose = subview(bank, std::uint64_t{facial} + 16 + r * pose_size, pose_size);
        std::uint32_t a = read_u32le(pose, 0);
        std::uint32_t b = read_u32le(pose, 4);
        std::uint32_t c = read_u32le(pose, 8);
        std::uint32_t weight = read_u32le(pose, 16);
        require(a <= 7 && b <= 255 && c != 0 && read_u32le(pose, 12) == 0 && (weight & 0x7F800000) != 0x7F800000,
                "Invalid facial pose");
        append_u32le(chunk, b * 8);
        append_u32le(chunk, b * 8 + a);
        append_u32le(chunk, c);
        append_u32le(chunk, weight);
    }
    return chunk;
}

// The line's WAV file with room for its PCM, which `run` will decode into once every line has
// passed its checks (decoding checked blocks cannot fail, so the order of failures is kept).
struct PlannedLine {
    Bytes wav;
    AdpcmRun run{};
};

PlannedLine plan_line(const VoiceEntry& entry, ByteView bank, ByteView stream, const std::string& name,
                      std::uint64_t limit) {
    VoiceData data;
    data.bank_part = subview(bank, entry.data_offset, entry.in_bank);
    if (entry.in_bank < entry.length) {
        data.stream_part = subview(stream, std::uint64_t{entry.sector} * sector_size, entry.length - entry.in_bank);
    }
    const std::uint64_t room = limit > wav_header_size ? limit - wav_header_size : 0;
    std::uint64_t blocks = blocks_to_decode(data, room / (adpcm_block_samples * 2), name);
    std::uint64_t pcm_size = blocks * adpcm_block_samples * 2;
    PlannedLine line;
    Bytes& wav = line.wav;
    // The header's checks come before the facial track's, and before the PCM is allocated.
    append_wav_header(wav, pcm_size, 1, entry.rate);
    Bytes chunk = entry.facial_offset != 0 ? facial_chunk(bank, entry.facial_offset, room - pcm_size, name) : Bytes{};
    wav.reserve(wav_header_size + pcm_size + chunk.size());
    wav.resize(wav_header_size + pcm_size);
    if (!chunk.empty()) {
        wav.insert(wav.end(), chunk.begin(), chunk.end());
        // The RIFF size covers the appended chunk; the data chunk keeps the PCM size.
        auto riff = static_cast<std::uint32_t>(wav.size() - 8);
        for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    }
    std::uint64_t in_bank_blocks = std::min<std::uint64_t>(blocks, data.bank_part.size() / adpcm_block_size);
    line.run.first = subview(data.bank_part, 0, in_bank_blocks * adpcm_block_size);
    line.run.second = subview(data.stream_part, 0, (blocks - in_bank_blocks) * adpcm_block_size);
    line.run.stride = 2;
    return line;
}

}  // namespace

NamedOutputs convert_voice_bank(ByteView bank, ByteView stream, const OutputLimits& limits) {
    require(bank.size() >= 16, "Truncated voice bank");
    bool version2 = read_u32le(bank, 0) == signature_v2 && read_u32le(bank, 4) == 0x20000;
    require(version2 || (read_u32le(bank, 0) == signature_v1 && read_u32le(bank, 4) == 0x10000),
            "Unsupported voice bank");
    const std::uint64_t entry_size = version2 ? 32 : 16;
    std::uint32_t count = read_u32le(bank, 8);
    std::uint32_t data_start = read_u32le(bank, 12);
    require(count >= 1 && count <= max_entries && data_start >= entry_size * count + 16 && data_start <= bank.size(),
            "Invalid voice bank directory");

    NamedOutputs outputs;
    std::set<std::string> unwanted;
    std::vector<AdpcmRun> runs;
    std::vector<AdpcmState> states(count);
    runs.reserve(count);
    for (std::uint64_t e = 0; e < count; ++e) {
        ByteView record = subview(bank, 16 + entry_size * e, entry_size);
        VoiceEntry entry;
        entry.id = read_u32le(record, 0);
        entry.data_offset = read_u32le(record, 4);
        entry.facial_offset = read_u32le(record, 8);
        entry.length = read_u32le(record, 12);
        if (version2) {
            if (entry.data_offset == 0 || entry.length == 0) continue;
            entry.in_bank = read_u32le(record, 16);
            entry.sector = read_u32le(record, 20);
            entry.rate = read_u32le(record, 24);
            require(entry.in_bank <= entry.length && entry.in_bank % 16 == 0 && entry.rate >= 1 &&
                        entry.rate <= 192000 && read_u32le(record, 28) == 0,
                    "Invalid streamed voice entry");
        } else {
            entry.in_bank = entry.length;
        }
        require(entry.data_offset >= data_start && entry.length != 0 && entry.length % 16 == 0, "Invalid voice sample");

        std::string name = std::to_string(entry.id) + ".wav";
        // A line no asset installs is neither decoded nor kept; its id still counts.
        if (!limits.wants(name)) {
            require(unwanted.insert(name).second && !outputs.contains(name), "Duplicate voice ID");
            continue;
        }
        PlannedLine line = plan_line(entry, bank, stream, name, limits.limit(name));
        auto [where, inserted] = outputs.try_emplace(name);
        require(inserted && !unwanted.contains(name), "Duplicate voice ID");
        where->second = std::move(line.wav);  // the buffer moves with it, so the run's target stays
        line.run.state = &states[e];
        line.run.out = where->second.data() + wav_header_size;
        runs.push_back(line.run);
    }
    decode_checked_adpcm_runs(runs);
    return outputs;
}

const Bytes& voice_line(const NamedOutputs& outputs, const std::string& name) {
    auto found = outputs.find(name);
    require(found != outputs.end(), "Missing voice line: " + name);
    return found->second;
}

}  // namespace tessavon::setup
