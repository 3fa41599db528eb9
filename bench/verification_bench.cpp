// Throughput of verify_installation on a 1 GiB data folder of many files against `openssl dgst -sha256` over the
// same files, in the same run.
//
//   verification_bench [--folder <path>] [--runs N]
//
// The folder holds 6000 WAV-sized files (8 KiB to 240 KiB) and three large movie-sized files, about 1 GiB, with
// their data manifest. Everything is read once before timing, so every contender reads from the page cache; each
// runs N times (default 3) and its best time counts. The goal is at least 0.9 of openssl's throughput.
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
#include <vector>

#include "bench_support.h"
#include "core/error.h"
#include "core/files.h"
#include "core/sha256.h"
#include "install/verification.h"

namespace {

using namespace tessavon::setup;
namespace fs = std::filesystem;
using bench::Clock;
using bench::find_program;
using bench::next_random;

// The three large files make 3 x 96 = 288 MiB. The small ones average about 124 KiB, so 6000 of
// them add roughly 726 MiB. Changing one of these counts or sizes moves the total away from the 1
// GiB that the benchmark is meant to measure.
constexpr int small_files = 6000;
constexpr int large_files = 3;
constexpr std::uint64_t large_bytes = 96ULL << 20;

// Both fields grow together with the manifest's asset list, so they hold the totals that main
// expects back from the verification. The manifest file itself is in neither.
struct DataFolder {
    std::vector<std::string> paths;  // relative, in manifest order
    std::uint64_t bytes = 0;
};

DataFolder write_data_folder(const fs::path& folder) {
    DataFolder data;
    Json assets = Json::array();
    // One fixed start value feeds both the file sizes and their contents, so the data is the same
    // from one execution to the next.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto add = [&](const std::string& path, std::uint64_t size) {
        Bytes bytes(size);
        // Writes whole 8-byte words, lowest byte first. Sizes are multiples of 4, so a file of
        // 8196 bytes gets 1024 words and its last 4 bytes stay as constructed.
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word = next_random(state);
            for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
        write_file(folder / path, ByteView(bytes));
        Json asset = Json::object();
        asset["path"] = path;
        asset["archive"] = "/archive/BENCH.a";
        asset["member"] = path;
        asset["bytes"] = size;
        // The digest comes from the buffer in memory, not from the written file, so verification
        // later compares the disk against an independent value.
        asset["sha256"] = sha256_hex(bytes);
        assets.push_back(std::move(asset));
        data.paths.push_back(path);
        data.bytes += size;
    };
    for (int i = 0; i < small_files; ++i) {
        // The division and multiplication round the random part down to a multiple of 4: a
        // remainder of 10 becomes 8 and gives 8200 bytes. The largest possible size is 245756
        // bytes.
        std::uint64_t size = 8192 + (next_random(state) % (232 * 1024)) / 4 * 4;
        add("audio/bank" + std::to_string(i / 250) + "/sample" + std::to_string(i) + ".wav", size);
    }
    for (int i = 0; i < large_files; ++i) add("media/movies/movie" + std::to_string(i) + ".mp4", large_bytes);
    Json manifest = Json::object();
    manifest["format"] = 1;
    manifest["layout_version"] = 2;
    manifest["game"] = "SLUS_990.77";
    manifest["source"] = Json::object();
    manifest["assets"] = std::move(assets);
    manifest["deferred"] = Json::array();
    write_file(folder / "manifest.json", to_json_text(manifest));
    return data;
}

// Runs openssl over the files, a batch of them per process (command lines have a length limit), and returns
// how many digests it printed.
std::size_t run_openssl(const fs::path& openssl, const fs::path& folder, const DataFolder& data) {
    // With 6003 files this makes seven processes, and the last one gets just the three movies.
    static constexpr std::size_t batch = 1000;
    std::size_t digests = 0;
    for (std::size_t start = 0; start < data.paths.size(); start += batch) {
        std::vector<std::string> arguments = {"openssl", "dgst", "-sha256"};
        for (std::size_t i = start; i < std::min(data.paths.size(), start + batch); ++i) {
            arguments.push_back((folder / data.paths[i]).string());
        }
        const bench::ProgramRun run = bench::run_program(openssl, arguments, folder);
        require(run.exit_code == 0, "openssl failed: " + run.output.substr(0, 200));
        // Counts newlines, relying on openssl printing one line for each file.
        digests += static_cast<std::size_t>(std::count(run.output.begin(), run.output.end(), '\n'));
    }
    return digests;
}

// The starting time is far above a real one, so the first timed run replaces it. A contender
// reports failure by throwing, which ends the whole benchmark.
struct Contender {
    std::string name;
    std::function<void()> run;
    double best_seconds = 1e9;
};

}  // namespace

// The chosen folder is deleted before the data is written and again at the end, after a failure
// too, so --folder must not name a place with anything worth keeping. A missed goal still exits
// with 0; only an exception caught here gives 1.
int main(int argc, char** argv) {
    const bench::RunOptions options =
        bench::parse_run_options(argc, argv, "--folder", fs::temp_directory_path() / "tessavon-verification-bench");
    const fs::path folder = options.path;
    const int runs = options.runs;
    try {
        fs::remove_all(folder);
        std::cout << "Writing the data folder " << folder << "\n";
        DataFolder data = write_data_folder(folder);
        std::printf("%zu files, %llu bytes\n", data.paths.size(), static_cast<unsigned long long>(data.bytes));
        Json expected = Json::object();
        expected["assets"] = data.paths.size();
        expected["bytes"] = data.bytes;

        // The order matters: later code takes index 0 as verify_installation, 1 as the plain
        // hashing and 2 as openssl.
        std::vector<Contender> contenders;
        contenders.push_back({"verify_installation", [&] {
                                  Json result = verify_installation(folder, Report{});
                                  // Compares the whole object, so a missing, extra or different
                                  // entry stops the benchmark instead of timing a wrong result.
                                  require(result == expected, "Unexpected verification result " + result.dump());
                              }});
        contenders.push_back({"hash_file one by one", [&] {
                                  for (const std::string& path : data.paths) hash_file(folder / path);
                              }});
        // Without openssl the other two still run, but the ratio column shows "-" and no goal line
        // is printed. The path is captured by value because this variable ends with the if
        // statement, before the contender runs.
        if (fs::path openssl = find_program("openssl"); !openssl.empty()) {
            contenders.push_back({"openssl dgst -sha256", [&, openssl] {
                                      require(run_openssl(openssl, folder, data) == data.paths.size(),
                                              "openssl printed too few digests");
                                  }});
        }
        contenders[1].run();  // into the page cache
        // Contenders take turns within each round, so a slow spell of the machine is less likely
        // to hit all the runs of just one of them.
        for (int run = 0; run < runs; ++run) {
            for (Contender& contender : contenders) {
                auto start = Clock::now();
                contender.run();
                contender.best_seconds = std::min(contender.best_seconds, bench::seconds_since(start));
            }
        }
        fs::remove_all(folder);

        std::printf("%-24s %10s %12s  %s\n", "contender", "seconds", "MiB/s", "throughput / openssl's");
        // The pointer stays valid because nothing is added to the vector from here on.
        const Contender* openssl = contenders.size() > 2 ? &contenders[2] : nullptr;
        for (const Contender& contender : contenders) {
            // All contenders handle the same bytes, so the throughput ratio is the inverse of the
            // time ratio: openssl at 2.0 s against 2.5 s gives 0.8.
            std::printf("%-24s %10.3f %12.1f  %s\n", contender.name.c_str(), contender.best_seconds,
                        data.bytes / 1048576.0 / contender.best_seconds,
                        openssl ? std::to_string(openssl->best_seconds / contender.best_seconds).c_str() : "-");
        }
        if (openssl) {
            double ratio = openssl->best_seconds / contenders[0].best_seconds;
            std::printf("goal: verify_installation at least 0.9 of openssl's throughput: %s (%.3f)\n",
                        ratio >= 0.9 ? "met" : "MISSED", ratio);
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        fs::remove_all(folder);
        return 1;
    }
}
