// Throughput of hash_file on a 1 GiB file against `openssl dgst -sha256` and `sha256sum` on the same file.
//
//   hash_file_bench [--file <path>] [--runs N]
//
// The file is written first (random bytes) and read once before timing, so every contender reads from
// the page cache; each is run N times (default 3) and its best time counts. The goal is at least 0.9 of
// openssl's throughput.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "core/error.h"
#include "core/sha256.h"

namespace {

using namespace tessavon::setup;
namespace fs = std::filesystem;
using bench::Clock;
using bench::find_program;

// Writes one file, lets each contender hash it in turn, and compares the digests as well as the
// times. hash_file is added first, so the front of the list is the reference for the ratios and
// for the digest check; the external programs join when they are found on PATH. Their times
// include starting the process and collecting its output. The exit code is 0 when all digests
// agree, and a missed throughput goal is printed without changing it.
constexpr std::uint64_t file_bytes = 1ULL << 30;

// Fills the file in blocks of 1 MiB: 131072 words of 8 bytes, so 1024 rounds give exactly 1 GiB. A
// size that is not a multiple of the block would be overshot. The starting state is fixed, which
// makes the bytes repeatable, and must not be zero, because xorshift maps zero to zero.
void write_random_file(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t written = 0; written < file_bytes; written += block.size() * sizeof(std::uint64_t)) {
        for (auto& word : block) word = bench::next_random(state);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    // A stream keeps its failure state, so one check after the loop covers a failed open and a
    // failed write in an earlier round.
    require(out.good(), "Cannot write the benchmark file " + path.string());
}

// Runs a command to its end and returns what it printed.
std::string run_command(const fs::path& program, const std::vector<std::string>& arguments) {
    const bench::ProgramRun run = bench::run_program(program, arguments, fs::current_path());
    require(run.exit_code == 0, program.string() + " failed: " + run.output);
    return run.output;
}

struct Contender {
    Contender(std::string name, std::function<std::string()> digest)
        : name(std::move(name)), digest(std::move(digest)) {}
    std::string name;
    std::function<std::string()> digest;  // runs once, returns the digest text
    // Larger than a real run, so the first measurement replaces it; parse_run_options guarantees
    // at least one run.
    double best_seconds = 1e9;
    // Overwritten by each run; the digest of the last one is what gets compared.
    std::string result;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::RunOptions options =
        bench::parse_run_options(argc, argv, "--file", fs::temp_directory_path() / "tessavon-hash-file-bench.bin");
    // The file at this path is truncated, filled and finally removed, so --file must name one that
    // may be lost.
    const fs::path file = options.path;
    const int runs = options.runs;
    try {
        std::cout << "Writing " << file_bytes << " bytes to " << file << "\n";
        write_random_file(file);
        hash_file(file);  // into the page cache

        std::vector<Contender> contenders;
        contenders.emplace_back("hash_file", [&] { return hash_file(file); });
        if (fs::path openssl = find_program("openssl"); !openssl.empty()) {
            // Captures by value because openssl lives no longer than this if statement, while the
            // stored function is called later.
            contenders.emplace_back("openssl dgst -sha256", [=] {
                std::string out = run_command(openssl, {"openssl", "dgst", "-sha256", file});
                // The digest follows the last "= ". Searching from the end keeps a path that
                // contains the same characters from matching, and 64 hex digits leave out the line
                // end.
                return out.substr(out.rfind("= ") + 2, 64);
            });
        }
        if (fs::path sha256sum = find_program("sha256sum"); !sha256sum.empty()) {
            contenders.emplace_back("sha256sum", [=] {
                // sha256sum prints the digest before the file name, so the first 64 characters are
                // enough.
                return run_command(sha256sum, {"sha256sum", file}).substr(0, 64);
            });
        }
        // Each round visits all contenders, so a slow spell of the machine is spread over them
        // instead of hitting one.
        for (int run = 0; run < runs; ++run) {
            for (Contender& contender : contenders) {
                auto start = Clock::now();
                contender.result = contender.digest();
                contender.best_seconds = std::min(contender.best_seconds, bench::seconds_since(start));
            }
        }
        fs::remove(file);

        const Contender& ours = contenders.front();
        std::printf("%-22s %10s %12s  %s\n", "contender", "seconds", "MiB/s", "hash_file / contender");
        for (const Contender& contender : contenders) {
            // All contenders read the same bytes, so the inverse ratio of times is the ratio of
            // throughputs: 2.0 s against 1.0 s for hash_file gives 2.000, twice as fast.
            double ratio = contender.best_seconds / ours.best_seconds;
            std::printf("%-22s %10.3f %12.1f  %.3f%s\n", contender.name.c_str(), contender.best_seconds,
                        file_bytes / 1048576.0 / contender.best_seconds, ratio,
                        contender.result == ours.result ? "" : "  (DIGEST DIFFERS)");
        }
        // openssl can only be at index 1, right after hash_file. Without it that place is empty or
        // holds sha256sum, and no goal is printed.
        if (contenders.size() > 1 && contenders[1].name.starts_with("openssl")) {
            double ratio = contenders[1].best_seconds / ours.best_seconds;
            std::printf("goal: hash_file at least 0.9 of openssl's throughput: %s (%.3f)\n",
                        ratio >= 0.9 ? "met" : "MISSED", ratio);
        }
        for (const Contender& contender : contenders) {
            if (contender.result != ours.result) return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        fs::remove(file);
        return 1;
    }
}
