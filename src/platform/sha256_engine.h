// The system's SHA-256: BCrypt (CNG) on Windows, OpenSSL's EVP interface on Linux. It throws nothing and says
// which step failed, so that each caller words its own failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessavon::setup::platform {

enum class Sha256Start { ready, cannot_open, cannot_read_properties, cannot_create };

class Sha256Engine {
public:
    // The algorithm is opened once per process, on first use, safely from several threads at once.
    Sha256Engine();
    ~Sha256Engine();
    Sha256Engine(const Sha256Engine&) = delete;
    Sha256Engine& operator=(const Sha256Engine&) = delete;

    Sha256Start start() const { return start_; }
    // False on failure (or when the start failed).
    bool add(const std::uint8_t* data, std::size_t size);
    // False on failure; the engine is used up either way.
    bool finish(std::array<std::uint8_t, 32>& digest);

private:
    struct State;
    std::unique_ptr<State> state_;
    Sha256Start start_ = Sha256Start::ready;
};

}  // namespace tessavon::setup::platform
