// Decodes the movie's audio groups with one "adpcm_psx" decoder, so prediction carries across groups.
#include "movie/movie_audio.h"

#include <algorithm>

#include "core/error.h"
#include "movie/media_library.h"
#include "movie/movie_picture.h"

namespace tessavon::setup {
namespace {

// Splits the audio stream into fixed-size groups, reorders each one for the decoder, decodes it
// and appends the samples to a single PCM buffer. The packet and frame are reused from group to
// group, and groups must be decoded in stream order because the decoder keeps its state between
// them.
constexpr std::uint64_t channel_bytes = movie_audio_group_bytes / 2;
constexpr std::uint64_t block_bytes = 16;

// A group stores the left channel's blocks, then the right's; the decoder wants them alternating.
void interleave_group(ByteView group, Bytes& packet) {
    packet.resize(movie_audio_group_bytes);
    // Each channel has 64 blocks. Block 1 takes left bytes 16-31 to packet bytes 32-47 and right
    // bytes 1040-1055 to 48-63.
    for (std::uint64_t block = 0; block < channel_bytes / block_bytes; ++block) {
        ByteView left = subview(group, block * block_bytes, block_bytes);
        ByteView right = subview(group, channel_bytes + block * block_bytes, block_bytes);
        std::copy(left.begin(), left.end(), packet.data() + 2 * block * block_bytes);
        std::copy(right.begin(), right.end(), packet.data() + (2 * block + 1) * block_bytes);
    }
}

}  // namespace

Bytes decode_movie_audio(ByteView stream) {
    require(stream.size() % movie_audio_group_bytes == 0, "Incomplete movie audio group");
    CodecContextPtr decoder = make_decoder("adpcm_psx");
    // The packets carry no header with rate or channel count, so both are set before the codec is
    // opened.
    decoder->sample_rate = 48000;
    av_channel_layout_default(&decoder->ch_layout, 2);
    open_codec(decoder.get());
    FramePtr frame = make_frame();

    Bytes pcm;
    // Each 2048-byte group becomes 7168 bytes: 1792 sample pairs of 4 bytes.
    pcm.reserve(stream.size() / 2 * 7);
    Bytes packet;
    for (std::uint64_t offset = 0; offset < stream.size(); offset += movie_audio_group_bytes) {
        interleave_group(subview(stream, offset, movie_audio_group_bytes), packet);
        decode_packet(decoder.get(), packet, frame.get(), false);
        // The planar format keeps each channel in its own plane, which the two pointers below rely
        // on.
        require(frame->format == AV_SAMPLE_FMT_S16P && frame->ch_layout.nb_channels == 2,
                "Unexpected movie audio format");
        const auto* left = reinterpret_cast<const std::int16_t*>(frame->data[0]);
        const auto* right = reinterpret_cast<const std::int16_t*>(frame->data[1]);
        for (int j = 0; j < frame->nb_samples; ++j) {
            append_u16le(pcm, static_cast<std::uint16_t>(left[j]));
            append_u16le(pcm, static_cast<std::uint16_t>(right[j]));
        }
        av_frame_unref(frame.get());
    }
    return pcm;
}

}  // namespace tessavon::setup
