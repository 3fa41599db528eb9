// Tests of the WAV writer: the exact header, its limits, and FFmpeg reading the files back.
#include "convert/wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/source_mutations.h"
#include "ffmpeg_audio.h"

namespace tessavon::setup {
namespace {

using testing::setup_error_message;

// The cast keeps the bit pattern of negative samples: -2 becomes 0xFFFE and is stored as FE FF,
// the little-endian form that 16-bit PCM uses.
Bytes pcm_of(const std::vector<std::int16_t>& samples) {
    Bytes pcm;
    for (std::int16_t sample : samples) append_u16le(pcm, static_cast<std::uint16_t>(sample));
    return pcm;
}

// Six samples are 12 bytes, or three stereo frames. The RIFF size is 12 + 36 = 48, the file
// without its first 8 bytes. A frame takes 2 * 2 = 4 bytes, which gives 22050 * 4 = 88200 bytes
// per second at offset 28.
TEST(Wav, WritesTheCanonicalHeaderThenThePcm) {
    Bytes pcm = pcm_of({1, -2, 300, -32768, 32767, 0});
    Bytes wav = make_wav(pcm, 2, 22050);
    ASSERT_EQ(wav.size(), 44u + 12u);
    EXPECT_EQ(as_text(subview(wav, 0, 4)), "RIFF");
    EXPECT_EQ(read_u32le(wav, 4), 12u + 36u);
    EXPECT_EQ(as_text(subview(wav, 8, 8)), "WAVEfmt ");
    EXPECT_EQ(read_u32le(wav, 16), 16u);
    EXPECT_EQ(read_u16le(wav, 20), 1u);
    EXPECT_EQ(read_u16le(wav, 22), 2u);
    EXPECT_EQ(read_u32le(wav, 24), 22050u);
    EXPECT_EQ(read_u32le(wav, 28), 2u * 22050u * 2u);
    EXPECT_EQ(read_u16le(wav, 32), 4u);
    EXPECT_EQ(read_u16le(wav, 34), 16u);
    EXPECT_EQ(as_text(subview(wav, 36, 4)), "data");
    EXPECT_EQ(read_u32le(wav, 40), 12u);
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), pcm);
}

TEST(Wav, EmptyPcmIsAHeaderOnly) {
    Bytes wav = make_wav(ByteView(), 1, 48000);
    EXPECT_EQ(wav.size(), 44u);
    EXPECT_EQ(read_u32le(wav, 4), 36u);
    EXPECT_EQ(read_u32le(wav, 40), 0u);
}

// Channels from 1 to 16 and rates up to 192000 are accepted, and so is a rate of 0. The size
// 0x100000000 would become 0 if cut to 32 bits, so it must be checked at full width.
TEST(Wav, RejectsChannelsRatesAndSizesOutOfRange) {
    static const std::uint8_t byte = 0;
    struct Case {
        std::uint32_t channels;
        std::uint32_t rate;
        std::uint64_t size;
        bool valid;
    };
    // The size is only looked at, never read, when it is out of range.
    const Case cases[] = {{1, 48000, 0, true},           {16, 192000, 0, true},         {1, 0, 0, true},
                          {0, 48000, 0, false},          {17, 48000, 0, false},         {1, 192001, 0, false},
                          {1, 48000, 0xFFFFFFD1, false}, {2, 44100, 0x100000000, false}};
    for (const Case& c : cases) {
        // The view has a real address but claims c.size bytes, which lets huge sizes be tried
        // without allocating them.
        std::string message = setup_error_message([&] { make_wav(ByteView(&byte, c.size), c.channels, c.rate); });
        EXPECT_EQ(message, c.valid ? "(no SetupError)" : "Invalid PCM extent") << c.channels << " " << c.rate;
    }
}

TEST(Wav, FfmpegReadsRateChannelsAndEverySample) {
    struct Case {
        std::uint32_t channels;
        std::uint32_t rate;
        std::size_t frames;
    };
    for (const Case& c :
         {Case{1, 48000, 1000}, Case{2, 22050, 777}, Case{1, 13230, 28}, Case{8, 44100, 300}, Case{16, 48000, 64}}) {
        std::vector<std::int16_t> samples;
        for (std::size_t i = 0; i < c.frames * c.channels; ++i) {
            // The values start at -32768, -24849 and go on in steps of 7919, wrapping at 65536.
            // The step is odd, so no value repeats within a case, and swapped channels or lost
            // samples would show.
            samples.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
        }
        testing::WavReadBack back = testing::read_wav_with_ffmpeg(make_wav(pcm_of(samples), c.channels, c.rate));
        ASSERT_TRUE(back.opened);
        EXPECT_EQ(back.codec, "pcm_s16le");
        EXPECT_EQ(back.sample_rate, static_cast<int>(c.rate));
        EXPECT_EQ(back.channels, static_cast<int>(c.channels));
        // Samples are compared interleaved, in the order they were written.
        EXPECT_EQ(back.samples, samples);
    }
}

}  // namespace
}  // namespace tessavon::setup
