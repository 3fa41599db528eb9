// Decoding speed of our LZ77+Huffman decoder beside wimlib's, on the same multi-MiB member, in one run.
#include <benchmark/benchmark.h>
#include <wimlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/bytes.h"
#include "package/xpress_huffman.h"
#include "package_builder/xpress_huffman_encoder.h"

namespace tessavon::setup {
namespace {

// 16 MiB, which divides into exactly 256 chunks of 64 KiB.
constexpr std::size_t member_bytes = 16 << 20;
constexpr std::size_t wimlib_chunk = 65536;

// A member like a native executable: code-like repeats, text, tables of small numbers and some noise.
const Bytes& member() {
    // The fixed seed makes the random sequence repeatable, and the static keeps one copy, so the
    // encoders and the final comparisons all refer to the same bytes.
    static const Bytes bytes = [] {
        std::mt19937 random(7);
        static const std::vector<std::string> words = {"Tessavon",     "runtime", "texture", "sound",  "::load(",
                                                       "std::vector<", "return ", "0x",      "\n    ", "error: "};
        return bench::executable_like_bytes(member_bytes, random, words);
    }();
    return bytes;
}

// Our encoder's stream of the whole member, as the package builder stores it.
const Bytes& our_stream() {
    // The first call does the encoding, so a benchmark must call this before its timed loop.
    static const Bytes stream = encode_xpress_huffman(member());
    return stream;
}

// wimlib's streams of the member cut into 64 KiB chunks, the largest it handles.
const std::vector<Bytes>& wimlib_chunks() {
    // The chunks are compressed independently and kept in order, so chunk i belongs at offset i *
    // 65536 of the member. A single compressor serves them all and is freed once the last is done.
    static const std::vector<Bytes> chunks = [] {
        wimlib_compressor* compressor = nullptr;
        wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, wimlib_chunk, 0, &compressor);
        std::vector<Bytes> out;
        for (std::size_t at = 0; at < member().size(); at += wimlib_chunk) {
            // The room of 132096 bytes is about twice a full chunk, so data that grows still fits.
            // The resize then trims the buffer to the length that wimlib returned.
            Bytes stream(2 * wimlib_chunk + 1024);
            stream.resize(wimlib_compress(member().data() + at, std::min(wimlib_chunk, member().size() - at),
                                          stream.data(), stream.size(), compressor));
            out.push_back(std::move(stream));
        }
        wimlib_free_compressor(compressor);
        return out;
    }();
    return chunks;
}

// The output buffer is allocated once at the member's full size, so the loop times decoding and
// not allocation.
void BM_OurDecoderWholeMember(benchmark::State& state) {
    const Bytes& stream = our_stream();  // encoded before the timing starts
    Bytes output(member().size());
    for (auto _ : state) {
        decode_xpress_huffman(stream, output);
        benchmark::DoNotOptimize(output.data());
    }
    // The check comes after the loop to stay out of the timing, and so looks at the last pass. A
    // mismatch marks the benchmark as failed.
    if (output != member()) state.SkipWithError("our decoder gave other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * member().size()));
    // Compressed size divided by original size, so smaller is better: 8 MiB for this member would
    // show 0.5.
    state.counters["ratio"] = static_cast<double>(our_stream().size()) / static_cast<double>(member().size());
}

// Decodes the very streams that wimlib's decoder gets, so this pair compares decoders alone,
// without differences between the encoders. It also shows that our decoder reads another encoder's
// output.
void BM_OurDecoderWimlibChunks(benchmark::State& state) {
    wimlib_chunks();  // compressed before the timing starts
    Bytes output(member().size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < wimlib_chunks().size(); ++i) {
            // Chunk 3 starts at 3 * 65536 = 196608. The length is capped at the bytes left, so a
            // shorter last chunk would stay inside the buffer.
            const std::size_t at = i * wimlib_chunk;
            decode_xpress_huffman(
                wimlib_chunks()[i],
                std::span<std::uint8_t>(output.data() + at, std::min(wimlib_chunk, output.size() - at)));
        }
        benchmark::DoNotOptimize(output.data());
    }
    if (output != member()) state.SkipWithError("our decoder gave other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * member().size()));
}

void BM_WimlibDecoderWimlibChunks(benchmark::State& state) {
    wimlib_chunks();
    wimlib_decompressor* decompressor = nullptr;
    // Created once for blocks of up to 64 KiB and reused for all chunks, which keeps its setup out
    // of the timed loop.
    wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_XPRESS, wimlib_chunk, &decompressor);
    Bytes output(member().size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < wimlib_chunks().size(); ++i) {
            const std::size_t at = i * wimlib_chunk;
            wimlib_decompress(wimlib_chunks()[i].data(), wimlib_chunks()[i].size(), output.data() + at,
                              std::min(wimlib_chunk, output.size() - at), decompressor);
        }
        benchmark::DoNotOptimize(output.data());
    }
    wimlib_free_decompressor(decompressor);
    if (output != member()) state.SkipWithError("wimlib gave other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * member().size()));
}

// The encoders, for scale: ours over the whole member, wimlib's over 64 KiB chunks at its default level.
void BM_OurEncoderWholeMember(benchmark::State& state) {
    // Holds the last pass's size for the ratio. Allocating the returned stream is part of the
    // measured time.
    std::size_t size = 0;
    for (auto _ : state) size = encode_xpress_huffman(member()).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * member().size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(member().size());
}

void BM_WimlibEncoderChunks(benchmark::State& state) {
    wimlib_compressor* compressor = nullptr;
    wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_XPRESS, wimlib_chunk, 0, &compressor);
    // One buffer is overwritten by each chunk, since only the compressed lengths are needed here.
    Bytes stream(2 * wimlib_chunk + 1024);
    std::size_t size = 0;
    for (auto _ : state) {
        // Starts again on each pass; otherwise the ratio would add up all passes instead of
        // describing one.
        size = 0;
        for (std::size_t at = 0; at < member().size(); at += wimlib_chunk) {
            const std::size_t length = std::min(wimlib_chunk, member().size() - at);
            const std::size_t produced =
                wimlib_compress(member().data() + at, length, stream.data(), stream.size(), compressor);
            // wimlib returns 0 when the result does not fit the buffer. Such a chunk counts at its
            // original length, as if stored uncompressed.
            size += produced == 0 ? length : produced;
        }
    }
    wimlib_free_compressor(compressor);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * member().size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(member().size());
}

// The three decoder benchmarks set nothing that would extend their names, because the reporter
// looks them up by the bare function name. A MinTime or Iterations setting would add a suffix and
// lose the ratios.
BENCHMARK(BM_OurDecoderWholeMember)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurDecoderWimlibChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WimlibDecoderWimlibChunks)->Unit(benchmark::kMillisecond);
// The encoders run a fixed two iterations, which bounds the time spent on figures that enter no
// ratio.
BENCHMARK(BM_OurEncoderWholeMember)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WimlibEncoderChunks)->Unit(benchmark::kMillisecond)->Iterations(2);

// Prints the runs as usual and keeps each one's throughput for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // This counter comes from SetBytesProcessed. A run without it is left out of the map
            // and later reads as speed 0.
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) speed_[run.benchmark_name()] = found->second.value;
        }
    }
    void print_ratios() const {
        const double wimlib = speed("BM_WimlibDecoderWimlibChunks");
        // Without a wimlib speed, for example when a filter excluded that benchmark, nothing is
        // printed and a division by zero is avoided.
        if (wimlib <= 0) return;
        std::printf("ours (whole member, our stream) / wimlib: %.2f\n", speed("BM_OurDecoderWholeMember") / wimlib);
        std::printf("ours (wimlib's 64 KiB chunks)  / wimlib: %.2f\n", speed("BM_OurDecoderWimlibChunks") / wimlib);
        std::printf("goal: at least 0.50\n");
    }

private:
    // A missing name gives 0, so a filtered-out benchmark of ours prints a ratio of 0.00.
    double speed(const std::string& name) const {
        auto found = speed_.find(name);
        return found == speed_.end() ? 0 : found->second;
    }
    std::map<std::string, double> speed_;
};

}  // namespace
}  // namespace tessavon::setup

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tessavon::setup::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, because the speeds are collected while the benchmarks report.
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
