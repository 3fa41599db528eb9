// The package builder on a mixed release-like set of files: its speed and the compression it reaches.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/bytes.h"
#include "core/json.h"
#include "package_builder/package_builder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

// Executable-like bytes, with the words of a native program.
Bytes program_bytes(std::size_t size, std::mt19937& random) {
    // Static, so the list is built once although the function is called for each program and
    // library.
    static const std::vector<std::string> words = {"Tessavon",     "runtime", "texture",      "GLIBC_2.34", "::load(",
                                                   "std::vector<", ".text",   "_ZN8tessavon", "\0\0\0\0",   "error: "};
    return bench::executable_like_bytes(size, random, words);
}

// Joins randomly chosen words until the size is reached, then cuts the surplus of the last word.
// The small vocabulary makes the text highly compressible.
std::string licence_text(std::size_t size, std::mt19937& random) {
    static const std::vector<std::string> words = {"Permission ", "is ", "hereby ", "granted, ", "free ",     "of ",
                                                   "charge, ",    "to ", "any ",    "person ",   "software ", "\n"};
    std::string text;
    while (text.size() < size) text += words[random() % words.size()];
    text.resize(size);
    return text;
}

// Creates missing parent folders first. The stream is a temporary, so the file is closed at the
// end of the statement and complete when the builder reads it.
void put(const fs::path& path, const void* data, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// 409 members and about 64 MiB, shaped like a release: two large executables, shared libraries (a few
// already compressed), licence texts, small scripts and manifests.
struct Inputs {
    // Members are initialised in the order of declaration, and the next two paths are built from
    // this one, so it has to stay first.
    fs::path folder = fs::temp_directory_path() / "tessavon-package-builder-bench";
    fs::path recipe = folder / "recipe.json";
    fs::path runtime = folder / "runtime";
    // Size of the recipe and all runtime files together; throughput and compression ratio are both
    // based on it.
    std::uint64_t bytes = 0;

    Inputs() {
        fs::remove_all(folder);
        // A fixed seed gives the same files in each run. All contents draw from this one generator
        // in turn, so adding or moving a file changes those after it.
        std::mt19937 random(11);
        auto add = [&](const std::string& path, const Bytes& content) {
            put(runtime / path, content.data(), content.size());
            bytes += content.size();
        };
        auto add_text = [&](const std::string& path, const std::string& content) {
            add(path, Bytes(content.begin(), content.end()));
        };
        // Nearly all of the recipe's size is the catalog text of 2,000,000 characters.
        Json recipe_json = {{"format", 1},
                            {"layout_version", 2},
                            {"assets", Json::array()},
                            {"recipe_version", 1},
                            {"resource_catalog", licence_text(2000000, random)}};
        const std::string recipe_text = to_json_text(recipe_json);
        put(recipe, recipe_text.data(), recipe_text.size());
        bytes += recipe_text.size();
        // The two executables take 18 and 16 MiB, about half of the whole input.
        add("program/windows/tessavon.exe", program_bytes(18 << 20, random));
        add("program/linux/tessavon", program_bytes(16 << 20, random));
        add_text("program/linux/launch.sh", "#!/bin/sh\ncd \"$(dirname \"$0\")\"\nexec ./tessavon \"$@\"\n");
        add_text("program/linux/README.txt", licence_text(3000, random));
        add_text("program/linux/runtime-manifest.json", licence_text(20000, random));
        for (int i = 0; i < 200; ++i) {
            const std::string name = "program/linux/lib/lib" + std::to_string(i) + ".so";
            // Hits i = 0, 20, up to 180: ten libraries of pure noise, 100000 to 499999 bytes each,
            // which stand for compressed content. The other 190 have 20000 to 269999 bytes.
            if (i % 20 == 0) {
                Bytes noise(100000 + random() % 400000);
                for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
                add(name, noise);
            } else {
                add(name, program_bytes(20000 + random() % 250000, random));
            }
        }
        // With the five program files, the 200 libraries and the two shared texts, these 202 bring
        // the total to 409.
        for (int i = 0; i < 202; ++i) {
            add_text("program/linux/licenses/licence" + std::to_string(i) + ".txt",
                     licence_text(500 + random() % 30000, random));
        }
        add_text("program/shared/licenses/tessavon.txt", licence_text(8000, random));
        add_text("program/shared/licenses/notices.txt", licence_text(40000, random));
    }
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the program.
    ~Inputs() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Made on the first call and shared by both thread counts. The static's destructor removes the
// folder when the process exits.
const Inputs& inputs() {
    static const Inputs made;
    return made;
}

void BM_BuildPackage(benchmark::State& state) {
    // Fetched before the loop, so generating the files is not timed.
    const Inputs& in = inputs();
    const auto threads = static_cast<unsigned>(state.range(0));
    std::size_t package_size = 0;
    for (auto _ : state) {
        Bytes package = build_package(in.recipe, in.runtime, threads);
        package_size = package.size();
        benchmark::DoNotOptimize(package.data());
    }
    // Counts input bytes, not package bytes, so better compression does not look like lower speed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes));
    state.counters["input_MiB"] = static_cast<double>(in.bytes) / (1 << 20);
    // Package size over input size: 16 MiB from 64 MiB is 0.25, and smaller is better.
    state.counters["ratio"] = static_cast<double>(package_size) / static_cast<double>(in.bytes);
}

// One thread against all of the machine's. hardware_concurrency may return 0 when the count is
// unknown, hence the lower bound of 1. Real time is used because the main thread's processor time
// would miss work done on other threads.
BENCHMARK(BM_BuildPackage)
    ->Arg(1)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
}  // namespace tessavon::setup

BENCHMARK_MAIN();
