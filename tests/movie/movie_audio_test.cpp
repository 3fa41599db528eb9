// The movie's ADPCM groups decode to interleaved stereo close to the forge's source sound.
#include "movie/movie_audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "forge/pcm_signal.h"
#include "forge/sd3_writer.h"

namespace tessavon::setup {
namespace {

// Encodes known stereo sound with the forge, decodes it with decode_movie_audio and measures how
// far the result is from the source. The decoder returns bytes, so decoded_samples first turns
// them into little-endian 16-bit samples, left and right alternating. channel_snr then compares
// one channel at a time, since the coding is lossy and exact equality cannot be expected.
std::vector<std::int16_t> decoded_samples(const Bytes& pcm) {
    std::vector<std::int16_t> samples(pcm.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(read_u16le(pcm, 2 * i));
    return samples;
}

// Signal-to-noise ratio in decibels of the samples at `first`, `first` + 2, ... (one channel).
double channel_snr(const std::vector<std::int16_t>& decoded, const std::vector<std::int16_t>& source, int first) {
    double signal = 0, noise = 0;
    for (std::size_t i = first; i < source.size(); i += 2) {
        signal += double(source[i]) * source[i];
        noise += (double(decoded[i]) - source[i]) * (double(decoded[i]) - source[i]);
    }
    // The noise is held at 1 or more so that a perfect match does not divide by zero.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(MovieAudio, OneGroupGives1792SamplePairs) {
    std::vector<std::int16_t> stereo(2 * 1792);
    for (std::size_t i = 0; i < 1792; ++i) {
        // Each channel has its own frequency and amplitude, so a swap or a mix of the two lowers
        // both ratios.
        stereo[2 * i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
        stereo[2 * i + 1] = static_cast<std::int16_t>(-5000 * std::sin(i * 0.11));
    }
    Bytes stream = forge::encode_movie_audio(stereo);
    ASSERT_EQ(stream.size(), 2048u);
    Bytes pcm = decode_movie_audio(stream);
    // 1792 pairs of two 2-byte samples make 7168 bytes.
    EXPECT_EQ(pcm.size(), 7168u);
    std::vector<std::int16_t> decoded = decoded_samples(pcm);
    // 25 dB means the error has less than about 1/316 of the signal's power.
    EXPECT_GT(channel_snr(decoded, stereo, 0), 25.0);
    EXPECT_GT(channel_snr(decoded, stereo, 1), 25.0);
}

// The encoder carries each channel's prediction across groups; so must the decoder, or later groups drift.
TEST(MovieAudio, PredictionCarriesAcrossGroupsAndChannelsStayApart) {
    std::vector<std::int16_t> left = forge::synthetic_pcm(5 * 1792, 3);
    std::vector<std::int16_t> right = forge::synthetic_pcm(5 * 1792, 4, 6000);
    std::vector<std::int16_t> stereo(2 * left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    Bytes pcm = decode_movie_audio(forge::encode_movie_audio(stereo));
    ASSERT_EQ(pcm.size(), 5u * 7168u);
    std::vector<std::int16_t> decoded = decoded_samples(pcm);
    EXPECT_GT(channel_snr(decoded, stereo, 0), 20.0);
    EXPECT_GT(channel_snr(decoded, stereo, 1), 20.0);
    std::vector<std::int16_t> swapped(stereo.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        swapped[2 * i] = right[i];
        swapped[2 * i + 1] = left[i];
    }
    // Confirms that the two channels really differ: against swapped sources the ratio falls below
    // 3 dB, so the 20 dB checks above could not pass with left and right exchanged.
    EXPECT_LT(channel_snr(decoded, swapped, 0), 3.0);
}

TEST(MovieAudio, EmptyStreamDecodesToNothing) {
    EXPECT_TRUE(decode_movie_audio({}).empty());
}

TEST(MovieAudio, RefusesPartialGroupsAndBadBlocks) {
    // Sizes on both sides of a 2048-byte group, plus one short of two groups. Zero is absent
    // because an empty stream is valid.
    for (std::size_t size : {1u, 2047u, 2049u, 4000u}) {
        try {
            decode_movie_audio(Bytes(size));
            ADD_FAILURE() << size << " bytes accepted";
        } catch (const SetupError& error) {
            EXPECT_STREQ(error.what(), "Incomplete movie audio group") << size;
        }
    }
    // Filter 5 does not exist: the decoder refuses the group.
    Bytes stream(2048);
    // The upper four bits of this byte select the filter, so 0x50 asks for filter 5. The length is
    // a whole group, which gets the stream past the size check and into the decoder.
    stream[0] = 0x50;
    try {
        decode_movie_audio(stream);
        ADD_FAILURE() << "filter 5 accepted";
    } catch (const SetupError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Decode movie packet: ", 0), 0u) << error.what();
    }
}

}  // namespace
}  // namespace tessavon::setup
