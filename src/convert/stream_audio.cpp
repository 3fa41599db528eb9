// Streamed interleaved ADPCM audio to 16-bit PCM.
#include "convert/stream_audio.h"

#include "convert/adpcm.h"
#include "convert/wav.h"
#include "core/error.h"

namespace tessavon::setup {
namespace {

constexpr std::uint64_t chunk_size = 2048;
// Every chunk holds 128 blocks whatever the channel count: 3584 samples, 7168 bytes of PCM.
constexpr std::uint64_t chunk_pcm_size = chunk_size / adpcm_block_size * adpcm_block_samples * 2;

void check_all_blocks(ByteView source) {
    for (std::uint64_t offset = 0; offset < source.size(); offset += adpcm_block_size) {
        check_adpcm_block_header(subview(source, offset, adpcm_block_size));
    }
}

}  // namespace

Bytes decode_stream(ByteView source, std::uint32_t channels) {
    require(channels <= 16 && (channels == 1 || channels == 2 || channels == 4 || channels == 8 || channels == 16) &&
                source.size() % chunk_size == 0,
            "Invalid streamed audio extent");
    std::uint64_t chunks = source.size() / chunk_size;
    std::uint64_t pcm_size = chunks * chunk_pcm_size;
    if (pcm_size > max_wav_pcm_size) {
        // No WAV can hold this much; fail as its writer would, before allocating gigabytes.
        check_all_blocks(source);
        throw SetupError("Invalid PCM extent");
    }

    const std::uint64_t part = chunk_size / channels;
    const std::uint64_t stride = 2 * static_cast<std::uint64_t>(channels);
    Bytes pcm(pcm_size);
    AdpcmState states[16];
    AdpcmRun runs[16];
    for (std::uint64_t k = 0; k < chunks; ++k) {
        ByteView chunk = subview(source, k * chunk_size, chunk_size);
        check_all_blocks(chunk);
        // The channels of a chunk are independent of each other, so they are decoded side by side.
        for (std::uint32_t c = 0; c < channels; ++c) {
            runs[c] = AdpcmRun{subview(chunk, part * c, part), ByteView(), &states[c],
                               pcm.data() + k * chunk_pcm_size + 2 * c, stride};
        }
        decode_checked_adpcm_runs(std::span<const AdpcmRun>(runs, channels));
    }
    return pcm;
}

}  // namespace tessavon::setup
