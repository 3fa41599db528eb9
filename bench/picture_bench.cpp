// Throughput of the font and RGBA texture converters beside a plain copy of the same output size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "convert/font.h"
#include "convert/texture.h"
#include "forge/font_writer.h"
#include "forge/texture_writer.h"

namespace tessavon::setup {
namespace {

// Sets each converter against a buffer copy of the size it produces, which shows how far it is
// from the speed of memory. Throughput is counted in output bytes on both sides, so the two
// figures can be divided. A reporter stores the rate of each run under its benchmark name, and
// main prints the ratios once all runs are over. The names registered in main are the keys of that
// lookup and have to match those in print_ratios.
constexpr std::uint32_t texture_side = 2048;

// Generated once from fixed parameters, then shared by all iterations.
const Bytes& font_source() {
    static const Bytes source = forge::make_game_font(forge::patterned_game_font(1832, 7));
    return source;
}

const Bytes& texture_source() {
    static const Bytes source = forge::patterned_rgba_texture(texture_side, texture_side, 3);
    return source;
}

// One conversion yields several named outputs; their sizes are added up once and the sum is kept.
std::uint64_t font_output_size() {
    static const std::uint64_t size = [] {
        std::uint64_t total = 0;
        for (const auto& [name, bytes] : convert_font(font_source())) total += bytes.size();
        return total;
    }();
    return size;
}

void font_conversion(benchmark::State& state) {
    for (auto _ : state) {
        NamedOutputs outputs = convert_font(font_source());
        benchmark::DoNotOptimize(outputs);
    }
    // Set after the loop, so the extra conversion that font_output_size may run is not timed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * font_output_size()));
}

void rgba_texture_conversion(benchmark::State& state) {
    for (auto _ : state) {
        Bytes bmp = convert_rgba_texture(texture_source(), texture_side, texture_side);
        benchmark::DoNotOptimize(bmp.data());
    }
    // The output is taken as the source's size plus 122 bytes; main passes the same sum to
    // plain_copy, and the two must stay equal.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (texture_source().size() + 122)));
}

// The baseline: a new buffer of the output's size filled by one copy, as a converter must at least do.
void plain_copy(benchmark::State& state, std::uint64_t size) {
    Bytes source(size, 0x5A);
    for (auto _ : state) {
        // Allocates, copies and frees in each iteration, as the converters do with their results.
        Bytes copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Collects each run's throughput so the converters can be set against their copies at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class prints the usual table; without this call the console would stay empty
        // until the ratios.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the benchmark; without, the run itself.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto counter = run.counters.find("bytes_per_second");
            // Aggregates arrive after the single runs and share their run name, so the median
            // overwrites what the repetitions stored. The counter exists because the benchmarks
            // call SetBytesProcessed.
            if (counter != run.counters.end()) throughput_[run.run_name.str()] = counter->second.value;
        }
    }

    void print_ratios() const {
        print_ratio("font", "font_conversion", "plain_copy/font_output");
        print_ratio("RGBA texture", "rgba_texture_conversion", "plain_copy/rgba_output");
    }

private:
    void print_ratio(const char* what, const std::string& converter, const std::string& copy) const {
        auto c = throughput_.find(converter);
        auto p = throughput_.find(copy);
        // A filter may have left out one of the pair; no ratio is printed then.
        if (c == throughput_.end() || p == throughput_.end()) return;
        // 4000 MB/s against a copy's 12000 MB/s prints 0.33, just at the goal; MB here means 1e6
        // bytes.
        std::printf("%s: %.0f MB/s against a copy's %.0f MB/s: %.2f of the copy (goal at least 0.33)\n", what,
                    c->second / 1e6, p->second / 1e6, c->second / p->second);
    }

    std::map<std::string, double> throughput_;
};

}  // namespace
}  // namespace tessavon::setup

int main(int argc, char** argv) {
    using namespace tessavon::setup;
    // Options such as Iterations or UseRealTime would add a suffix to the run name, and
    // print_ratios would no longer find it.
    benchmark::RegisterBenchmark("font_conversion", font_conversion)->Unit(benchmark::kMillisecond);
    // The lambda binds the size and asks for it when the benchmark runs, so a filtered-out copy
    // costs no font conversion.
    benchmark::RegisterBenchmark("plain_copy/font_output", [](benchmark::State& s) {
        plain_copy(s, font_output_size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rgba_texture_conversion", rgba_texture_conversion)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain_copy/rgba_output", [](benchmark::State& s) {
        plain_copy(s, texture_source().size() + 122);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The given reporter takes the place of the default console one; the ratios can be printed
    // only after this returns.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
