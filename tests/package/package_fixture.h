// Packages and streams for the package tests: a raw container writer that can also write broken entries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/sha256.h"
#include "package_builder/compression_buffer_writer.h"
#include "support/scratch_folder.h"

namespace tessavon::setup::package_testing {

// One container entry with every field under the test's control.
struct RawEntry {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;
    Bytes stored;
    std::uint32_t path_field = 0;        // the path field's width; 0: the path's length
    std::uint64_t stored_field = ~0ULL;  // the recorded stored length; ~0: the real one
};

// An entry holding `content` as our builder packs it.
inline RawEntry entry(const std::string& path, const std::string& content) {
    ByteView bytes = as_bytes(content);
    return RawEntry{path, bytes.size(), sha256_hex(bytes), compress_buffer(bytes)};
}

inline void append_u64(Bytes& bytes, std::uint64_t value) {
    append_u32le(bytes, static_cast<std::uint32_t>(value));
    append_u32le(bytes, static_cast<std::uint32_t>(value >> 32));
}

inline Bytes container(const std::vector<RawEntry>& entries, std::uint32_t count_field = ~0u,
                       const std::string& magic = "TVSETUP1") {
    Bytes bytes(magic.begin(), magic.end());
    append_u32le(bytes, count_field == ~0u ? static_cast<std::uint32_t>(entries.size()) : count_field);
    for (const RawEntry& e : entries) {
        const std::uint32_t width = e.path_field ? e.path_field : static_cast<std::uint32_t>(e.path.size());
        append_u32le(bytes, width);
        append_u64(bytes, e.size);
        append_u64(bytes, e.stored_field == ~0ULL ? e.stored.size() : e.stored_field);
        std::string digest = e.sha256;
        digest.resize(64, '\0');
        bytes.insert(bytes.end(), digest.begin(), digest.end());
        std::string path = e.path;
        path.resize(width, '\0');
        bytes.insert(bytes.end(), path.begin(), path.end());
        bytes.insert(bytes.end(), e.stored.begin(), e.stored.end());
    }
    return bytes;
}

// Inputs that exercise literals, short and long matches, runs and data that does not compress.
inline Bytes text_bytes(std::size_t size, unsigned seed) {
    static const std::vector<std::string> words = {"the ",   "setup ", "package ", "holds ",   "every ",    "runtime ",
                                                   "file, ", "and ",   "its ",     "recipe. ", "Tessavon ", "\n"};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string& word = words[random() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(size);
    return bytes;
}

inline Bytes random_bytes(std::size_t size, unsigned seed, unsigned alphabet = 256) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % alphabet);
    return bytes;
}

// Repeats of earlier pieces at every distance up to the window, with long runs between them.
inline Bytes structured_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes = random_bytes(std::min<std::size_t>(size, 300), seed);
    while (bytes.size() < size) {
        const unsigned kind = random() % 4;
        if (kind == 0) {
            bytes.insert(bytes.end(), 1 + random() % 2000, static_cast<std::uint8_t>(random()));
        } else if (kind == 1) {
            bytes.push_back(static_cast<std::uint8_t>(random()));
        } else {
            const std::size_t distance = 1 + random() % std::min<std::size_t>(bytes.size(), 65535);
            const std::size_t length = 3 + random() % (kind == 2 ? 20 : 700);
            for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
        }
    }
    bytes.resize(size);
    return bytes;
}

inline std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

using testing_support::ScratchFolder;

inline void put_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace tessavon::setup::package_testing
