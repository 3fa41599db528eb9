// What every fuzz target shares: the input cut into the parts a parser takes, and a run that only fails by crashing.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"

namespace tessavon::setup::fuzz {

// Inputs larger than this teach nothing a smaller one does not, and only slow the run.
inline constexpr std::size_t max_input = 1 << 20;

// The input as `count` parts: each but the last takes a length from the input first.
inline std::vector<Bytes> split_input(const std::uint8_t* data, std::size_t size, std::size_t count) {
    FuzzedDataProvider provider(data, size);
    std::vector<Bytes> parts;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        parts.push_back(
            provider.ConsumeBytes<std::uint8_t>(provider.ConsumeIntegralInRange<std::uint32_t>(0, max_input)));
    }
    parts.push_back(provider.ConsumeRemainingBytes<std::uint8_t>());
    return parts;
}

// Our parsers fail with exceptions on bad input; anything else (a crash, a sanitizer report) is the finding.
template <typename Parse>
int run_parser(const Parse& parse) {
    try {
        parse();
    } catch (const std::exception&) {
    }
    return 0;
}

// A folder of this process's own for the parsers that read files, emptied for every input.
inline std::filesystem::path scratch_folder(const char* name) {
    static const std::string own = std::to_string(std::random_device()());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string("tessavon-fuzz-") + name + "-" + own);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace tessavon::setup::fuzz
