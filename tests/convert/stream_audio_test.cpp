// Tests of streamed audio decoding: chunk layout, channel counts, FFmpeg agreement and failures.
#include "convert/stream_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <vector>

#include "convert/adpcm.h"
#include "convert/convert_member.h"
#include "convert/source_mutations.h"
#include "convert/wav.h"
#include "ffmpeg_audio.h"
#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"
#include "forge/psx_reference_decoder.h"
#include "forge/stream_audio_writer.h"
#include "plain_adpcm.h"

namespace tessavon::setup {
namespace {

using testing::pcm_samples;
using testing::setup_error_message;

// Checks decode_stream against three references: the single-block decoder, a plain decoder and
// FFmpeg. A stream is a run of 2048-byte chunks, each split into one equal part per channel, and
// each part is a row of 16-byte ADPCM blocks that give 28 samples. Thus a chunk always holds 128
// blocks or 3584 samples, whatever the channel count. channel_signals feeds most tests and gives
// each channel different synthetic_pcm arguments (1 and 4000 for channel 0, 3 and 5000 for channel
// 2), so swapped channels show up as wrong samples.
std::vector<std::vector<std::int16_t>> channel_signals(std::size_t channels, std::size_t samples) {
    std::vector<std::vector<std::int16_t>> signals;
    for (std::size_t c = 0; c < channels; ++c) {
        signals.push_back(forge::synthetic_pcm(samples, static_cast<std::uint32_t>(c + 1), 4000 + 500 * c));
    }
    return signals;
}

TEST(StreamAudio, OneStereoChunkGives1792SamplesPerChannel) {
    // 1792 samples are 64 blocks of 28, or 1024 bytes, which is exactly half a chunk for each of
    // the two channels.
    Bytes stream = forge::write_stream_audio(channel_signals(2, 1792));
    ASSERT_EQ(stream.size(), 2048u);
    Bytes pcm = decode_stream(stream, 2);
    EXPECT_EQ(pcm.size(), 7168u);  // 3584 interleaved samples
}

// Each channel decoded on its own, with its own history across chunks, is the same as the
// channel's samples in the interleaved output.
TEST(StreamAudio, EveryChannelCountInterleavesItsChannelParts) {
    for (std::size_t channels : {1u, 2u, 4u, 8u, 16u}) {
        const std::size_t part = 2048 / channels;
        Bytes stream = forge::write_stream_audio(channel_signals(channels, 5000));
        // 5000 samples don't fill whole chunks, so this also shows that the writer pads. The
        // comparison below therefore covers the padding too and uses decoded blocks, not the input
        // signals.
        ASSERT_EQ(stream.size() % 2048, 0u);
        std::vector<std::int16_t> interleaved =
            pcm_samples(decode_stream(stream, static_cast<std::uint32_t>(channels)));
        // Blocks times 28, shared among the channels: a single chunk with 16 channels gives 128 *
        // 28 / 16 = 224 samples each.
        std::size_t per_channel = stream.size() / 16 * 28 / channels;
        ASSERT_EQ(interleaved.size(), per_channel * channels);
        for (std::size_t c = 0; c < channels; ++c) {
            AdpcmState state;
            Bytes own;
            // Walks one channel's blocks in time order. With 4 channels a part is 512 bytes, so
            // channel 2's third block in the first chunk is at 512 * 2 + 32 = 1056.
            for (std::size_t chunk = 0; chunk < stream.size(); chunk += 2048) {
                for (std::size_t j = 0; j < part; j += 16) decode_adpcm_block(stream, chunk + part * c + j, state, own);
            }
            std::vector<std::int16_t> expected = pcm_samples(own);
            ASSERT_EQ(expected.size(), per_channel);
            for (std::size_t s = 0; s < per_channel; ++s) {
                ASSERT_EQ(interleaved[s * channels + c], expected[s]) << channels << " channels, channel " << c;
            }
        }
    }
}

// Random blocks of every filter and shift, with any flags, decoded channel by channel with the
// plain decoder: the vector path (8 and 16 channels) and the plain one give exactly its samples.
TEST(StreamAudio, EveryChannelCountGivesThePlainDecodersSamplesExactly) {
    std::mt19937 random(5);
    for (std::uint32_t channels : {1u, 2u, 4u, 8u, 16u}) {
        Bytes stream;
        for (int chunk = 0; chunk < 3; ++chunk) {
            for (int b = 0; b < 128; ++b) {
                // The remainders give 0 to 12, 0 to 4 and 0 to 7. They must stay in the valid
                // ranges, since filter 5, for one, makes decode_stream fail.
                Bytes one =
                    testing::random_adpcm_block(random, static_cast<int>(random() % 13), static_cast<int>(random() % 5),
                                                static_cast<std::uint8_t>(random() % 8));
                stream.insert(stream.end(), one.begin(), one.end());
            }
        }
        const std::size_t part = 2048 / channels;
        std::vector<std::vector<std::int16_t>> expected(channels);
        // One history per channel, kept outside the chunk loop: a block is decoded from the
        // samples before it, and those may lie in the previous chunk.
        std::vector<testing::PlainHistory> histories(channels);
        for (std::size_t chunk = 0; chunk < stream.size(); chunk += 2048) {
            for (std::size_t c = 0; c < channels; ++c) {
                for (std::size_t j = 0; j < part; j += 16) {
                    testing::plain_decode_block(stream.data() + chunk + part * c + j, histories[c], expected[c]);
                }
            }
        }
        std::vector<std::int16_t> interleaved;
        for (std::size_t s = 0; s < expected[0].size(); ++s) {
            for (std::size_t c = 0; c < channels; ++c) interleaved.push_back(expected[c][s]);
        }
        // Three chunks give 10752 samples for each channel count, which also rules out a match
        // between two empty results.
        ASSERT_EQ(interleaved.size(), 3u * 3584u);
        EXPECT_EQ(pcm_samples(decode_stream(stream, channels)), interleaved) << channels << " channels";
    }
}

TEST(StreamAudio, StaysCloseToFfmpegsStreamDecoding) {
    // FFmpeg's decoder reads at most 8 channels; 2048-byte blocks are its view of our chunks.
    for (int channels : {1, 2, 4, 8}) {
        Bytes stream = forge::write_stream_audio(channel_signals(static_cast<std::size_t>(channels), 9000));
        std::vector<std::int16_t> ours = pcm_samples(decode_stream(stream, static_cast<std::uint32_t>(channels)));
        forge::PsxReferenceDecoder ffmpeg(channels, 2048);
        std::vector<std::int16_t> theirs = ffmpeg.decode(stream);
        // Must stop the test on a mismatch, because the loop below indexes theirs by the size of
        // ours.
        ASSERT_EQ(theirs.size(), ours.size()) << channels;
        int worst = 0;
        // The subtraction is done in int, so even 32767 - (-32768) doesn't overflow.
        for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 116) << channels;  // the rounding bound of the ADPCM tests
        std::cout << channels << " channels: largest difference from FFmpeg " << worst << "\n";
    }
}

TEST(StreamAudio, IgnoresEndAndLoopFlags) {
    forge::AdpcmEncodeOptions flagged;  // end flag on the last block of every chunk part
    flagged.loops = true;
    // 64 blocks make 1024 bytes, one channel's part of a stereo chunk, so the flagged last block
    // ends the part.
    Bytes part = forge::encode_adpcm(forge::synthetic_pcm(64 * 28, 4), flagged);
    Bytes stream = forge::interleave_stream_audio({part, part});
    EXPECT_EQ(decode_stream(Bytes(stream.begin(), stream.end()), 2).size(), 7168u);
    // With two chunks the end flags also fall in the middle of the stream. A decoder that stopped
    // at them would return 7168 bytes, not 14336.
    Bytes doubled = stream;
    doubled.insert(doubled.end(), stream.begin(), stream.end());
    EXPECT_EQ(decode_stream(doubled, 2).size(), 2 * 7168u);
}

TEST(StreamAudio, EmptyFileGivesAHeaderOnlyWav) {
    EXPECT_TRUE(decode_stream(ByteView(), 4).empty());
    Json asset = {{"rate", 32000}, {"channels", 2}};
    // 44 bytes are the 12-byte RIFF header, the 24-byte format chunk and the 8-byte data chunk
    // header, with no samples after them.
    EXPECT_EQ(convert_member("stream-wav-v1", ByteView(), asset).size(), 44u);
}

TEST(StreamAudio, FailureMessages) {
    Bytes chunk(2048, 0);
    Bytes bad_block = chunk;
    bad_block[1024 + 16] = 0x5D;  // channel 1's second block: filter 5
    struct Case {
        Bytes source;
        std::uint32_t channels;
        const char* message;
    };
    // Dividing the chunk evenly isn't enough: 32 channels would get 64 bytes each, four whole
    // blocks, and are still refused. Likewise 4096 + 16 bytes are whole blocks but not whole
    // chunks.
    const Case cases[] = {
        {chunk, 0, "Invalid streamed audio extent"},          {chunk, 3, "Invalid streamed audio extent"},
        {chunk, 32, "Invalid streamed audio extent"},         {chunk, 0xFFFFFFFF, "Invalid streamed audio extent"},
        {Bytes(2047, 0), 1, "Invalid streamed audio extent"}, {Bytes(4096 + 16, 0), 2, "Invalid streamed audio extent"},
        {bad_block, 2, "Invalid authored ADPCM block"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup_error_message([&] { decode_stream(c.source, c.channels); }), c.message) << c.channels;
    }
}

TEST(StreamAudio, WavOfAStreamOpensInFfmpeg) {
    Bytes stream = forge::write_stream_audio(channel_signals(2, 4000));
    Json asset = {{"rate", 44100}, {"channels", 2}};
    Bytes wav = convert_member("stream-wav-v1", stream, asset);
    testing::WavReadBack back = testing::read_wav_with_ffmpeg(wav);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.sample_rate, 44100);
    EXPECT_EQ(back.channels, 2);
    // Counts whole chunks, padding included. 4000 samples per channel need at least three chunks
    // of 1792, so more come back than went in.
    EXPECT_EQ(back.samples.size(), stream.size() / 2048 * 3584);
}

TEST(StreamAudio, MutatedStreamsFailOnlyWithSetupErrors) {
    // The stream has no header, so the hot range is all of it. Truncated or extended streams
    // mostly fail on their length, while changed bytes can reach the block checks.
    Bytes stream = forge::write_stream_audio(channel_signals(4, 3000));
    testing::expect_only_setup_errors(stream, [](ByteView source) { decode_stream(source, 4); }, 21, 300,
                                      {{0, stream.size()}});
}

}  // namespace
}  // namespace tessavon::setup
