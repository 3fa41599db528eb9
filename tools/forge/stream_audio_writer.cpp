// Streamed audio files: 2048-byte chunks holding one ADPCM part per channel, 1, 2, 4, 8 or 16 channels.
#include "forge/stream_audio_writer.h"

#include <algorithm>
#include <stdexcept>

#include "forge/adpcm_encoder.h"

namespace tessavon::setup::forge {
namespace {

// Joins separate channels into one stream where each 2048-byte chunk holds an equal part of every
// channel, in channel order. Raw samples are first encoded and padded to a common length, then go
// through the same interleaving as channels that arrive already encoded. Both entry points check
// the channel count before dividing the chunk by it.
constexpr std::size_t chunk_size = 2048;

void check_channel_count(std::size_t count) {
    if (count != 1 && count != 2 && count != 4 && count != 8 && count != 16) {
        throw std::invalid_argument("Streamed audio has 1, 2, 4, 8 or 16 channels");
    }
}

}  // namespace

Bytes interleave_stream_audio(const std::vector<Bytes>& channels) {
    check_channel_count(channels.size());
    const std::size_t part = chunk_size / channels.size();
    const std::size_t size = channels[0].size();
    for (const Bytes& channel : channels) {
        // The copy loop takes whole parts from every channel, so a short one would be read past
        // its end. With two channels a part is 1024 bytes: 3072 passes, 1500 throws.
        if (channel.size() != size || size % part) throw std::invalid_argument("Unequal streamed audio channels");
    }
    Bytes out;
    out.reserve(size * channels.size());
    for (std::size_t at = 0; at < size; at += part) {
        for (const Bytes& channel : channels) out.insert(out.end(), channel.begin() + at, channel.begin() + at + part);
    }
    return out;
}

Bytes write_stream_audio(const std::vector<std::vector<std::int16_t>>& channels) {
    check_channel_count(channels.size());
    const std::size_t part = chunk_size / channels.size();
    AdpcmEncodeOptions options;
    options.end_flag = false;
    std::vector<Bytes> encoded;
    std::size_t longest = 0;
    for (const auto& pcm : channels) {
        // An empty channel skips the encoder and becomes pure silence through the padding below.
        encoded.push_back(pcm.empty() ? Bytes{} : encode_adpcm(pcm, options));
        longest = std::max(longest, encoded.back().size());
    }
    // Rounds up to whole parts: with 512-byte parts 1200 becomes 1536, while 0 and 1024 stay.
    longest = (longest + part - 1) / part * part;
    for (Bytes& channel : encoded) channel.resize(longest, 0);  // zero bytes are silent blocks
    return interleave_stream_audio(encoded);
}

}  // namespace tessavon::setup::forge
