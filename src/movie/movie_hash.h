// The incremental SHA-256 of a movie's decoded pictures, with messages of its own.
#pragma once

#include <string>

#include "core/bytes.h"
#include "platform/sha256_engine.h"

namespace tessavon::setup {

class MovieHash {
public:
    MovieHash();
    ~MovieHash();
    MovieHash(const MovieHash&) = delete;
    MovieHash& operator=(const MovieHash&) = delete;

    // "Cannot hash movie data" on failure.
    void add(ByteView bytes);
    // The digest as 64 lowercase hexadecimal characters ("Cannot finish movie hash" on failure).
    std::string finish();

private:
    platform::Sha256Engine engine_;
};

}  // namespace tessavon::setup
