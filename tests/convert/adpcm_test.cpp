// Tests of the ADPCM block decoder and the sample decoder, against worked values and FFmpeg's "adpcm_psx".
#include "convert/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

#include "convert/source_mutations.h"
#include "core/error.h"
#include "ffmpeg_audio.h"
#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"
#include "forge/psx_reference_decoder.h"
#include "plain_adpcm.h"

namespace tessavon::setup {
namespace {

using testing::pcm_samples;
using testing::setup_error_message;

// Builds one 16-byte block: filter in the high and shift in the low half of byte 0, flags in byte
// 1, then 28 nibbles in 14 bytes. Out-of-range values are not rejected here, so tests can build
// invalid headers.
Bytes block(int shift, int filter, int flags, const std::array<int, 28>& nibbles) {
    Bytes bytes(16);
    bytes[0] = static_cast<std::uint8_t>((filter << 4) | shift);
    bytes[1] = static_cast<std::uint8_t>(flags);
    // Even samples take the low half of a byte and odd ones the high half, so 1 followed by 2 is
    // stored as 0x21. The mask keeps the low four bits: -1 is stored as 15, and 8 is read back as
    // -8.
    for (int i = 0; i < 28; ++i) bytes[2 + i / 2] |= static_cast<std::uint8_t>((nibbles[i] & 15) << (i % 2 ? 4 : 0));
    return bytes;
}

std::array<int, 28> all(int nibble) {
    std::array<int, 28> nibbles;
    nibbles.fill(nibble);
    return nibbles;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all_parts;
    for (const Bytes& part : parts) all_parts.insert(all_parts.end(), part.begin(), part.end());
    return all_parts;
}

// Decodes into an empty buffer, so the result holds just this block's 28 samples. The state is
// passed by reference and carries the history on to the next call.
std::vector<std::int16_t> decode(const Bytes& bytes, AdpcmState& state) {
    Bytes out;
    decode_adpcm_block(bytes, 0, state, out);
    return pcm_samples(out);
}

TEST(AdpcmBlock, WorkedValuesClampAndRound) {
    AdpcmState state;
    // A nibble is scaled by 4096 and then shifted right: 7 * 4096 = 28672, and 28672 >> 12 = 7.
    // Filter 0 adds no prediction.
    EXPECT_EQ(decode(block(12, 0, 0, all(7)), state), std::vector<std::int16_t>(28, 7));

    state = {};
    // Nibble 8 means -8, and -8 * 4096 is exactly the lowest 16-bit value, reached without
    // clamping.
    EXPECT_EQ(decode(block(0, 0, 0, all(8)), state), std::vector<std::int16_t>(28, -32768));

    // 30719 + 28672 is clamped, and the clamped value is the history of the next sample.
    state = {32767, 0};
    // The prediction is (32767 * 60 + 32) >> 6 = 30719, and nibble 7 at shift 0 adds 28672. The
    // sum 59391 does not fit 16 bits.
    EXPECT_EQ(decode(block(0, 1, 0, all(7)), state)[0], 32767);
    EXPECT_EQ(state.s1, 32767);

    state = {100, 0};
    // Zero nibbles leave the prediction alone, so each sample is the one before it scaled by 60/64
    // and rounded.
    std::vector<std::int16_t> decayed = decode(block(12, 1, 0, all(0)), state);
    EXPECT_EQ(decayed[0], 94);  // (100 * 60 + 32) >> 6
    EXPECT_EQ(decayed[1], 88);  // (94 * 60 + 32) >> 6

    // The arithmetic shift rounds toward minus infinity: (-100 * 60 + 32) >> 6 = -94 where a
    // truncating division would give -93.
    state = {-100, 0};
    EXPECT_EQ(decode(block(12, 1, 0, all(0)), state)[0], -94);
}

TEST(AdpcmBlock, ReadsLowNibbleFirstAndUsesBothHistorySamples) {
    std::array<int, 28> nibbles{};
    nibbles[0] = 1;  // low nibble of byte 2
    nibbles[1] = 2;  // high nibble of byte 2
    nibbles[27] = -1;
    AdpcmState state;
    std::vector<std::int16_t> samples = decode(block(12, 0, 0, nibbles), state);
    EXPECT_EQ(samples[0], 1);
    EXPECT_EQ(samples[1], 2);
    EXPECT_EQ(samples[27], -1);
    // s1 is the latest sample and s2 the one before it: here samples 27 and 26, which are -1 and
    // 0.
    EXPECT_EQ(state.s1, -1);
    EXPECT_EQ(state.s2, 0);

    // Filter 2 (115, -52): (1000 * 115 - 500 * 52 + 32) >> 6 = 1391.
    state = {1000, 500};
    EXPECT_EQ(decode(block(12, 2, 0, all(0)), state)[0], 1391);
}

TEST(AdpcmBlock, AppendsAtTheOffsetGiven) {
    // The padding byte 0xEE would be a header with shift 14, which is refused, so decoding from
    // offset 0 by mistake cannot pass.
    Bytes view(5, 0xEE);
    Bytes one = block(12, 0, 0, all(3));
    view.insert(view.end(), one.begin(), one.end());
    // Bytes already in the output must survive, because the decoder appends.
    Bytes out(2, 0xAA);
    AdpcmState state;
    decode_adpcm_block(view, 5, state, out);
    // 28 samples of two bytes each make 56.
    ASSERT_EQ(out.size(), 2u + 56u);
    EXPECT_EQ(out[0], 0xAA);
    // Samples are stored low byte first, so the value 3 appears in the first of its two bytes.
    EXPECT_EQ(out[2], 3);
    // The view is 21 bytes long. From offset 6 there are 15 left, one short of a block.
    EXPECT_EQ(setup_error_message([&] { decode_adpcm_block(view, 6, state, out); }),
              "Source data extent is out of bounds");
}

TEST(AdpcmBlock, RejectsShiftFilterAndFlagsOutOfRange) {
    struct Case {
        int shift, filter, flags;
        bool valid;
    };
    // The valid case sits at the upper limit of all three fields: shift 12, filter 4, flags 7.
    // Each other case breaks a single field, so one missing check cannot hide behind another.
    const Case cases[] = {{12, 4, 7, true},  {13, 0, 0, false}, {15, 0, 0, false}, {0, 5, 0, false},
                          {0, 15, 0, false}, {0, 0, 8, false},  {0, 0, 255, false}};
    for (const Case& c : cases) {
        Bytes bytes = block(0, 0, 0, all(0));
        bytes[0] = static_cast<std::uint8_t>((c.filter << 4) | c.shift);
        bytes[1] = static_cast<std::uint8_t>(c.flags);
        AdpcmState state;
        Bytes out;
        std::string message = setup_error_message([&] { decode_adpcm_block(bytes, 0, state, out); });
        EXPECT_EQ(message, c.valid ? "(no SetupError)" : "Invalid authored ADPCM block")
            << c.shift << " " << c.filter << " " << c.flags;
    }
}

TEST(Sample, EndFlagStopsAndLoopFlagsAreReported) {
    struct Case {
        Bytes body;
        std::size_t samples;
        std::uint32_t loop_start;
        bool looped;
    };
    const Bytes plain = block(12, 0, 0, all(1));
    // Flag 1 ends the sample, 3 ends it and marks it looped, 4 marks the loop start, and 7 does
    // all three. In the third case the start is block 1, so sample 28, and the end is block 2,
    // giving 3 * 28 = 84 samples. A block placed after the end must not be decoded.
    const Case cases[] = {
        {concat({block(12, 0, 3, all(1)), plain}), 28, 0, true},
        {concat({block(12, 0, 1, all(1)), plain}), 28, 0, false},
        {concat({plain, block(12, 0, 4, all(1)), block(12, 0, 3, all(1)), plain}), 84, 28, true},
        // A later loop-start block replaces an earlier one; the end block may carry it too.
        {concat({block(12, 0, 4, all(1)), plain, block(12, 0, 7, all(1))}), 84, 56, true},
    };
    for (const Case& c : cases) {
        DecodedSample sample = decode_sample(c.body, 0, true);
        // pcm holds bytes, two for each sample.
        EXPECT_EQ(sample.pcm.size(), c.samples * 2);
        EXPECT_EQ(sample.loop_start, c.loop_start);
        EXPECT_EQ(sample.looped, c.looped);
    }
}

TEST(Sample, StartsAtItsOffsetWithFreshHistory) {
    // The first block decodes to large values. Had its history leaked into the second, filter 1
    // would turn it into non-zero predictions; with fresh history the zero nibbles give silence.
    Bytes body = concat({block(0, 0, 1, all(3)), block(12, 1, 1, all(0))});
    DecodedSample second = decode_sample(body, 16, true);
    EXPECT_EQ(pcm_samples(second.pcm), std::vector<std::int16_t>(28, 0));
}

TEST(Sample, FailuresAndUnterminatedDecoding) {
    Bytes body = concat({block(12, 0, 0, all(1)), block(12, 0, 0, all(1))});
    // The last argument decides whether an end flag is required. With true, running out of blocks
    // is an error; with false, it is simply where the sample stops.
    EXPECT_EQ(setup_error_message([&] { decode_sample(body, 0, true); }), "Unterminated sound-bank sample");
    // The body is 32 bytes long. Offset 33 lies beyond it and is invalid, while 32 is accepted as
    // a start that has no blocks left.
    EXPECT_EQ(setup_error_message([&] { decode_sample(body, 33, true); }), "Sample offset is invalid");
    EXPECT_EQ(setup_error_message([&] { decode_sample(body, 32, true); }), "Unterminated sound-bank sample");
    // A trailing partial block is not decoded.
    Bytes ragged = concat({body, Bytes(15, 0)});
    // 47 bytes hold two whole blocks, which give 2 * 56 = 112 bytes of samples.
    EXPECT_EQ(decode_sample(ragged, 0, false).pcm.size(), 112u);
    EXPECT_TRUE(decode_sample(body, 32, false).pcm.empty());
    // Header 0x0D is filter 0 with shift 13, one above the limit. It sits in the second block, so
    // the check must be made for later blocks and not just for the first.
    Bytes bad = concat({block(12, 0, 0, all(1)), Bytes{0x0D, 0}, Bytes(14, 0)});
    EXPECT_EQ(setup_error_message([&] { decode_sample(bad, 0, true); }), "Invalid authored ADPCM block");
}

// Runs decoded side by side must give what each run gives decoded alone, block after block.
TEST(AdpcmRuns, DecodeAsEachRunAloneWithItsOwnHistory) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(3);
    for (int round = 0; round < 40; ++round) {
        // Between 0 and 11 runs, so an empty list is covered, as are counts below and above eight.
        std::size_t count = random() % 12;
        std::vector<Bytes> firsts(count), seconds(count), outputs(count);
        std::vector<AdpcmState> states(count), expected_states(count);
        std::vector<Bytes> expected(count);
        std::vector<AdpcmRun> runs;
        for (std::size_t r = 0; r < count; ++r) {
            for (Bytes* part : {&firsts[r], &seconds[r]}) {
                // About a third of the parts are forced empty, so either half of a run, or both,
                // may have no blocks.
                std::size_t blocks = random() % 3 == 0 ? 0 : random() % 20;
                for (std::size_t b = 0; b < blocks; ++b) {
                    std::array<int, 28> nibbles;
                    for (int& n : nibbles) n = static_cast<int>(random() % 16);
                    // Shift and filter stay in the accepted ranges, because the block decoder that
                    // makes the expected values throws on others.
                    Bytes one = block(static_cast<int>(random() % 13), static_cast<int>(random() % 5), 0, nibbles);
                    part->insert(part->end(), one.begin(), one.end());
                }
            }
            // The stride is the distance in bytes between sample starts: 2 packs them, and 6
            // leaves four bytes between one sample and the next.
            std::uint64_t stride = round % 2 == 0 || random() % 2 ? 2 : 6;  // even rounds: all contiguous
            states[r] = {static_cast<std::int32_t>(random() % 2000) - 1000,
                         static_cast<std::int32_t>(random() % 2000) - 1000};
            expected_states[r] = states[r];
            // The two parts count as one stream, so the history must pass from the end of the
            // first into the second.
            Bytes all_blocks = concat({firsts[r], seconds[r]});
            Bytes samples;
            for (std::size_t at = 0; at < all_blocks.size(); at += 16)
                decode_adpcm_block(all_blocks, at, expected_states[r], samples);
            // The filler byte marks the gaps. Since the expected buffer starts as a copy, a
            // decoder that writes between its samples is caught at stride 6.
            outputs[r].assign(samples.size() / 2 * stride, 0xCD);
            expected[r] = outputs[r];
            for (std::size_t i = 0; i < samples.size() / 2; ++i) {
                expected[r][i * stride] = samples[2 * i];
                expected[r][i * stride + 1] = samples[2 * i + 1];
            }
            // The run holds pointers to the state and the output bytes. These vectors have their
            // final size by now, and resizing one before the decode would leave the pointers
            // dangling.
            runs.push_back(AdpcmRun{firsts[r], seconds[r], &states[r], outputs[r].data(), stride});
        }
        decode_checked_adpcm_runs(runs);
        for (std::size_t r = 0; r < count; ++r) {
            EXPECT_EQ(outputs[r], expected[r]) << "round " << round << " run " << r;
            EXPECT_EQ(states[r].s1, expected_states[r].s1);
            EXPECT_EQ(states[r].s2, expected_states[r].s2);
        }
    }
}

// Every filter at every shift, from histories at and near both limits, against the plain decoder:
// the block decoder, and runs decoded eight side by side (the vector path) in both output layouts.
TEST(AdpcmPlain, EveryFilterAndShiftClampsAndRoundsLikeThePlainDecoder) {
    std::mt19937 random(11);
    const std::int32_t edges[] = {-32768, -32767, -20000, -1, 0, 1, 20000, 32766, 32767};
    testing::ClampCounts clamps[5];
    for (int filter = 0; filter < 5; ++filter) {
        for (int shift = 0; shift <= 12; ++shift) {
            // 19 runs: two full rounds of eight lanes and three left over; the runs' lengths differ
            // so lanes end at different steps, and some runs are split into two parts.
            std::vector<Bytes> blocks(19);
            std::vector<AdpcmState> states(19), block_states(19);
            std::vector<std::vector<std::int16_t>> expected(19);
            for (std::size_t r = 0; r < blocks.size(); ++r) {
                // Gives 1 to 9 blocks, changing with both the run and the shift.
                std::size_t count = 1 + (r * 7 + static_cast<std::size_t>(shift)) % 9;
                for (std::size_t b = 0; b < count; ++b) {
                    Bytes one = testing::random_adpcm_block(random, shift, filter, static_cast<std::uint8_t>(b % 8));
                    blocks[r].insert(blocks[r].end(), one.begin(), one.end());
                }
                // The two history values come from different places in the list: run 0 starts from
                // -32768 and 0.
                states[r] = {edges[r % 9], edges[(r + 4) % 9]};
                block_states[r] = states[r];
                // The plain decoder, the block decoder and the side-by-side runs start from equal
                // histories but keep separate copies, so an error in one cannot spread to the
                // others.
                testing::PlainHistory history{states[r].s1, states[r].s2};
                for (std::size_t at = 0; at < blocks[r].size(); at += 16) {
                    testing::plain_decode_block(blocks[r].data() + at, history, expected[r], &clamps[filter]);
                }
                Bytes out;
                for (std::size_t at = 0; at < blocks[r].size(); at += 16)
                    decode_adpcm_block(blocks[r], at, block_states[r], out);
                ASSERT_EQ(pcm_samples(out), expected[r]) << "filter " << filter << " shift " << shift << " run " << r;
                EXPECT_EQ(block_states[r].s1, history.s1);
                EXPECT_EQ(block_states[r].s2, history.s2);
            }
            for (std::uint64_t stride : {2u, 6u}) {
                std::vector<Bytes> outputs(blocks.size());
                // Decoding advances the states, so each stride needs a new copy of the starting
                // values.
                std::vector<AdpcmState> run_states = states;
                std::vector<AdpcmRun> runs;
                for (std::size_t r = 0; r < blocks.size(); ++r) {
                    // Every third run is cut at half its blocks, rounded down to a whole block.
                    // With 5 blocks, 80 / 32 * 16 = 32 bytes, so two blocks go first and three
                    // follow; with one block the first part is empty.
                    std::uint64_t split = r % 3 == 0 ? blocks[r].size() / 32 * 16 : blocks[r].size();
                    outputs[r].assign(expected[r].size() * stride, 0);
                    runs.push_back(AdpcmRun{subview(blocks[r], 0, split),
                                            subview(blocks[r], split, blocks[r].size() - split), &run_states[r],
                                            outputs[r].data(), stride});
                }
                decode_checked_adpcm_runs(runs);
                for (std::size_t r = 0; r < blocks.size(); ++r) {
                    std::vector<std::int16_t> got;
                    for (std::size_t i = 0; i < expected[r].size(); ++i) {
                        // Puts the low and high bytes together; the cast restores the sign.
                        got.push_back(
                            static_cast<std::int16_t>(outputs[r][i * stride] | outputs[r][i * stride + 1] << 8));
                    }
                    ASSERT_EQ(got, expected[r])
                        << "filter " << filter << " shift " << shift << " stride " << stride << " run " << r;
                    EXPECT_EQ(run_states[r].s1, block_states[r].s1);
                    EXPECT_EQ(run_states[r].s2, block_states[r].s2);
                }
            }
        }
    }
    // The inputs did reach both limits with every predicting filter.
    for (int filter = 1; filter < 5; ++filter) {
        // Filter 0 is left out because it predicts nothing: its samples run from -32768 to 28672
        // and never need clamping. The counts guard against inputs too tame to test the limits.
        EXPECT_GT(clamps[filter].low, 100u) << filter;
        EXPECT_GT(clamps[filter].high, 100u) << filter;
    }
}

// FFmpeg differs only in how it rounds the prediction (a truncating division instead of adding 32
// and shifting) and in keeping unclamped history. Where nothing clamps, each sample's rounding
// differs by at most 1 and the difference then runs through the prediction filter, so it stays
// below the sum of the filter's impulse response magnitudes: over one 28-sample block 0, 13.4,
// 63.1, 14.1 and 70.2 for filters 0 to 4, and over any length at most 115 (filter 4).
constexpr int block_bound[5] = {0, 14, 64, 15, 71};
// Used for whole samples, where the history runs on from block to block and differences can build
// up further than within one block.
constexpr int stream_bound = 116;

TEST(AdpcmAgainstFfmpeg, RandomBlocksThatDoNotClampStayWithinTheRoundingBound) {
    forge::PsxReferenceDecoder ffmpeg(1, 16);
    std::mt19937 random(7);
    int compared = 0;
    int worst[5] = {};
    for (int round = 0; round < 20000; ++round) {
        std::array<int, 28> nibbles;
        for (int& n : nibbles) n = static_cast<int>(random() % 16);
        int filter = static_cast<int>(random() % 5);
        Bytes bytes = block(static_cast<int>(random() % 13), filter, static_cast<int>(random() % 7),
                            nibbles);  // FFmpeg mutes blocks with flags 7
        // A new state for each block keeps earlier differences out, which the bounds for a single
        // block rely on.
        AdpcmState state;
        std::vector<std::int16_t> ours = decode(bytes, state);
        // Once a sample clamps, the two decoders carry different histories and the bound no longer
        // holds. A sample that lands on a limit without clamping is dropped too, which merely
        // costs a round.
        if (std::any_of(ours.begin(), ours.end(), [](int v) { return v == 32767 || v == -32768; })) continue;
        std::vector<std::int16_t> theirs = ffmpeg.decode(bytes);
        ASSERT_EQ(theirs.size(), 28u);
        for (int i = 0; i < 28; ++i) worst[filter] = std::max(worst[filter], std::abs(ours[i] - theirs[i]));
        ++compared;
    }
    // More than half of the 20000 rounds must survive the skipping, or the bounds would be tested
    // on too little.
    EXPECT_GT(compared, 10000);
    for (int filter = 0; filter < 5; ++filter) {
        // For filter 0 the bound is 0, so both decoders must agree exactly when there is no
        // prediction to round.
        EXPECT_LE(worst[filter], block_bound[filter]) << "filter " << filter;
        std::cout << "filter " << filter << ": largest difference from FFmpeg " << worst[filter] << "\n";
    }
    EXPECT_GT(worst[4], 0);  // the two decoders are really different
}

TEST(AdpcmAgainstFfmpeg, WholeEncodedSamplesStayClose) {
    forge::PsxReferenceDecoder ffmpeg(1, 16);
    int worst = 0;
    double squares = 0;
    std::size_t count = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        // The lengths run from 2397 to 11528 samples, so the differences have many blocks in which
        // to build up.
        std::vector<std::int16_t> source = forge::synthetic_pcm(2000 + 397 * seed, seed, 3000 + 1200 * seed);
        Bytes adpcm = forge::encode_adpcm(source);
        // Requiring an end flag here also checks that the encoder sets one.
        std::vector<std::int16_t> ours = pcm_samples(decode_sample(adpcm, 0, true).pcm);
        std::vector<std::int16_t> theirs = ffmpeg.decode(adpcm);
        ASSERT_EQ(theirs.size(), ours.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            int difference = std::abs(ours[i] - theirs[i]);
            worst = std::max(worst, difference);
            // Multiplying as double avoids the int overflow that a very large difference would
            // cause when squared.
            squares += double(difference) * difference;
        }
        count += ours.size();
    }
    double rms = std::sqrt(squares / count);
    // No clamped samples are skipped here, although the bound is derived for signals that do not
    // clamp. Louder sources could break it without a decoder error.
    EXPECT_LE(worst, stream_bound);
    // The largest difference alone would allow an error close to the bound on each sample; the RMS
    // limit rules that out.
    EXPECT_LT(rms, 24.0);
    std::cout << "whole samples: largest difference from FFmpeg " << worst << ", RMS " << rms << "\n";
}

TEST(AdpcmEncoder, DecodesCloseToItsSource) {
    std::vector<std::int16_t> source = forge::synthetic_pcm(5000, 3, 14000);
    forge::AdpcmEncodeOptions options;
    options.loops = true;
    // A loop can start only at a block, so sample 100 falls back to the start of block 3, and 3 *
    // 28 = 84 is what the decoder reports.
    options.loop_start_sample = 100;
    Bytes adpcm = forge::encode_adpcm(source, options);
    // Rounds up to whole blocks: 5027 / 28 = 179 blocks, which is 2864 bytes.
    ASSERT_EQ(adpcm.size(), (5000 + 27) / 28 * 16);
    DecodedSample sample = decode_sample(adpcm, 0, true);
    EXPECT_EQ(sample.loop_start, 84u);
    EXPECT_TRUE(sample.looped);
    std::vector<std::int16_t> decoded = pcm_samples(sample.pcm);
    double signal = 0;
    double noise = 0;
    // Runs over the source length, since the 179 blocks decode to 5012 samples and the last 12
    // have no source to compare with.
    for (std::size_t i = 0; i < source.size(); ++i) {
        signal += double(source[i]) * source[i];
        noise += double(source[i] - decoded[i]) * (source[i] - decoded[i]);
    }
    // The lower limit of 1 on the noise avoids a division by zero if the decoded samples match
    // exactly.
    EXPECT_GT(signal / std::max(noise, 1.0), 1000.0);  // better than 30 dB
}

TEST(Sample, MutatedSamplesFailOnlyWithSetupErrors) {
    // 600 samples become 22 blocks, or 352 bytes. The range given below spans them all, so headers
    // can be damaged as well as sample data. A damaged sample may still decode; what must not
    // happen is a failure of another kind than SetupError.
    Bytes adpcm = forge::encode_adpcm(forge::synthetic_pcm(600, 9));
    testing::expect_only_setup_errors(adpcm, [](ByteView source) { decode_sample(source, 0, true); }, 11, 400,
                                      {{0, adpcm.size()}});
}

}  // namespace
}  // namespace tessavon::setup
