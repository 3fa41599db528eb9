// Voice bank conversion against FFmpeg's "adpcm_psx" decoding the same ADPCM, with the throughput ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "convert/adpcm.h"
#include "convert/voice_bank.h"
#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"
#include "forge/psx_reference_decoder.h"
#include "forge/voice_bank_writer.h"

namespace {

using namespace tessavon::setup;

constexpr std::uint32_t line_count = 3000;

// A bank like the game's: thousands of lines of one to three seconds at 22050 Hz, most with a
// facial track, every fourth one partly in the streamed file. Distinct recordings are reused
// so that preparing the bank stays quick.
struct VoiceFixture {
    forge::VoiceBankFiles files;
    std::vector<Bytes> lines;  // each line's whole ADPCM, as FFmpeg gets it
    // Counts each line's full ADPCM, whether it lies in the bank or the stream. All three
    // benchmarks use it as their byte count, which keeps their speeds comparable.
    std::uint64_t adpcm_bytes = 0;

    VoiceFixture() {
        std::vector<Bytes> recordings;
        // Lengths run from 22050 samples, one second, to 69050, about 3.1 seconds. The second
        // argument differs for each recording.
        for (std::uint32_t r = 0; r < 48; ++r) {
            recordings.push_back(forge::encode_adpcm(forge::synthetic_pcm(22050 + 1000 * r, r + 1)));
        }
        std::vector<forge::VoiceLine> voice;
        for (std::uint32_t i = 0; i < line_count; ++i) {
            forge::VoiceLine line;
            line.id = 100000 + i * 7;
            line.adpcm = recordings[i % recordings.size()];
            line.rate = 22050;
            // Puts half of the line's 16-byte blocks in the bank, rounded down so that the split
            // falls between blocks: 112 bytes are 7 blocks, and 112 / 32 * 16 = 48 bytes keeps 3
            // of them there.
            if (i % 4 == 0) line.in_bank = static_cast<std::uint32_t>(line.adpcm.size() / 32 * 16);
            // Every fifth line goes without a track, which leaves 2400 of the 3000 lines with one.
            if (i % 5 != 0) {
                forge::FacialTrack track;
                track.length = 1 + i % 9;
                for (std::uint32_t p = 0; p < 40; ++p) track.poses.push_back({p % 8, p * 5 % 256, 1 + p, 0.1f * p});
                line.facial = track;
            }
            // The size and the copy must be taken before the line is moved into the voice list
            // below.
            adpcm_bytes += line.adpcm.size();
            lines.push_back(line.adpcm);
            voice.push_back(std::move(line));
        }
        files = forge::write_voice_bank(voice, 2);
    }
};

// Built on the first call and shared by all benchmarks. main calls it before running them, so the
// costly preparation falls outside the timings.
const VoiceFixture& fixture() {
    static const VoiceFixture made;
    return made;
}

// Times the complete conversion, including creating and releasing the outputs on each pass, unlike
// the two decoder benchmarks, which reuse their buffers.
void BM_VoiceBankConversion(benchmark::State& state) {
    const VoiceFixture& f = fixture();
    for (auto _ : state) {
        NamedOutputs outputs = convert_voice_bank(f.files.bank, f.files.stream);
        benchmark::DoNotOptimize(outputs);
    }
    // Speed is measured in ADPCM read, not in output written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.adpcm_bytes));
    state.counters["lines"] = line_count;
}

// Our decoder alone under FFmpeg's conditions: the same lines into buffers that are reused.
void BM_AdpcmDecoderOnly(benchmark::State& state) {
    const VoiceFixture& f = fixture();
    std::vector<Bytes> pcm;
    // Each 16-byte block decodes to 28 samples of 2 bytes, or 56 bytes, so a line of 1600 bytes
    // needs 5600.
    for (const Bytes& line : f.lines) pcm.emplace_back(line.size() / 16 * 56);
    std::vector<AdpcmState> states(f.lines.size());
    // The runs keep raw pointers into the states and PCM buffers, so both vectors must have their
    // final size before this loop and must not be resized afterwards.
    std::vector<AdpcmRun> runs;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        runs.push_back(AdpcmRun{f.lines[i], ByteView(), &states[i], pcm[i].data(), 2});
    }
    for (auto _ : state) {
        // The decoder gets a pointer to each state and may change it, so every pass resets them to
        // start the lines afresh. This small cost is part of the timing.
        for (AdpcmState& fresh : states) fresh = {};
        decode_checked_adpcm_runs(runs);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.adpcm_bytes));
    state.counters["lines"] = line_count;
}

// One decoder and one sample buffer serve all lines. Clearing the vector keeps its capacity, so
// once it has grown to the longest line it needs no further allocation.
void BM_FfmpegAdpcmPsx(benchmark::State& state) {
    const VoiceFixture& f = fixture();
    forge::PsxReferenceDecoder decoder(1, 16);
    std::vector<std::int16_t> pcm;
    for (auto _ : state) {
        for (const Bytes& line : f.lines) {
            pcm.clear();
            decoder.decode(line, pcm);
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.adpcm_bytes));
    state.counters["lines"] = line_count;
}

// The minimum time becomes part of the registered name as "/min_time:2.000". main looks the
// results up by that full name, so a change here must be made there too.
BENCHMARK(BM_VoiceBankConversion)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AdpcmDecoderOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FfmpegAdpcmPsx)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Skips aggregate rows such as means, and runs without iterations, which would divide by zero.
    // The library gives the accumulated time in seconds over all iterations: 2.4 s over 12
    // iterations is stored as 0.2.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.seconds_.find("BM_VoiceBankConversion/min_time:2.000");
    auto decoder = reporter.seconds_.find("BM_AdpcmDecoderOnly/min_time:2.000");
    auto theirs = reporter.seconds_.find("BM_FfmpegAdpcmPsx/min_time:2.000");
    // A command-line filter can leave out a benchmark. The summary needs all three times and is
    // dropped if one is missing.
    if (ours != reporter.seconds_.end() && decoder != reporter.seconds_.end() && theirs != reporter.seconds_.end()) {
        double megabytes = fixture().adpcm_bytes / 1e6;
        std::printf("voice bank: %u lines, %.1f MB of ADPCM\n", line_count, megabytes);
        std::printf("our converter: %.1f MB/s (whole WAV files with facial chunks)\n", megabytes / ours->second);
        std::printf("our decoder: %.1f MB/s (decoding only, buffers reused)\n", megabytes / decoder->second);
        std::printf("FFmpeg adpcm_psx: %.1f MB/s (decoding only, buffers reused)\n", megabytes / theirs->second);
        // Equal input makes this the inverse of the times: FFmpeg at 0.30 s and the converter at
        // 0.20 s give 1.50, so above 1 the converter is faster.
        std::printf("throughput ratio, converter / FFmpeg: %.2f\n", theirs->second / ours->second);
        std::printf("throughput ratio, decoder / FFmpeg: %.2f\n", theirs->second / decoder->second);
    }
    benchmark::Shutdown();
    return 0;
}
