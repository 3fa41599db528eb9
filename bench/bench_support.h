// What the benchmarks share: timing, finding and running other programs, and generated input bytes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "platform/process.h"

namespace tessavon::setup::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A program found on PATH, or empty.
inline std::filesystem::path find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && std::filesystem::exists(candidate)) return candidate;
    }
    return {};
}

// The options of the benchmarks that time whole runs: `<path option> <path>` and `--runs N` (at least 1).
struct RunOptions {
    std::filesystem::path path;
    int runs = 3;
};

inline RunOptions parse_run_options(int argc, char** argv, const std::string& path_option,
                                    std::filesystem::path default_path) {
    RunOptions options{std::move(default_path)};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == path_option) options.path = argv[i + 1];
        if (option == "--runs") options.runs = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

struct ProgramRun {
    std::uint32_t exit_code;
    std::string output;  // standard output and error together
};

// Runs a program to its end; `arguments` holds the program name first.
inline ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& working_folder) {
    platform::ChildProcess child(program, arguments, working_folder);
    std::string output;
    while (!child.wait_for_exit(std::chrono::milliseconds(5))) child.collect_output(output, 1 << 20);
    child.collect_output(output, 1 << 20);
    return {child.exit_code(), output};
}

// Xorshift64: fast incompressible bytes for large files.
inline std::uint64_t next_random(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Bytes like a native executable: repeats at every distance, the given words, tables of small numbers, zero runs
// and some noise.
inline Bytes executable_like_bytes(std::size_t size, std::mt19937& random, const std::vector<std::string>& words) {
    Bytes out;
    while (out.size() < size) {
        switch (random() % 5) {
            case 0:
                if (out.size() > 64) {
                    std::size_t distance = 1 + random() % std::min<std::size_t>(out.size() - 1, 65000);
                    std::size_t length = 3 + random() % 60;
                    for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
                }
                break;
            case 1: {
                const std::string& word = words[random() % words.size()];
                out.insert(out.end(), word.begin(), word.end());
                break;
            }
            case 2:
                for (int i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(random() % 8));
                break;
            case 3:
                out.push_back(static_cast<std::uint8_t>(random()));
                break;
            default:
                out.insert(out.end(), random() % 24, 0);
                break;
        }
    }
    out.resize(size);
    return out;
}

}  // namespace tessavon::setup::bench
