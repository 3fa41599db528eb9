// SHA-256 digests written as 64 lowercase hexadecimal characters.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/bytes.h"

namespace tessavon::setup {

// One running hash, finished once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(ByteView bytes);
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string sha256_hex(ByteView bytes);

// Hashes the file in 64 KiB pieces through one buffer per thread.
std::string hash_file(const std::filesystem::path& path);

// Lowercase hexadecimal text of bytes, two digits per byte.
std::string hex_text(ByteView bytes);

}  // namespace tessavon::setup
