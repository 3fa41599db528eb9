// SHA-256 through the BCrypt hash functions of CNG.
#include "platform/sha256_engine.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace tessavon::setup::platform {
namespace {

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    DWORD object_length = 0;
    Sha256Start start = Sha256Start::ready;
    ~Algorithm() {
        if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
    }
};

// Opened once per process and closed at its exit; a static local is initialised safely across threads.
const Algorithm& sha256_algorithm() {
    static const Algorithm algorithm = [] {
        Algorithm opened;
        if (BCryptOpenAlgorithmProvider(&opened.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) {
            opened.handle = nullptr;
            opened.start = Sha256Start::cannot_open;
            return opened;
        }
        DWORD length = 0;
        ULONG got = 0;
        if (BCryptGetProperty(opened.handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length,
                              &got, 0) < 0 ||
            got != sizeof length) {
            opened.start = Sha256Start::cannot_read_properties;
        }
        opened.object_length = length;
        return opened;
    }();
    return algorithm;
}

}  // namespace

struct Sha256Engine::State {
    std::vector<UCHAR> object;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

Sha256Engine::Sha256Engine() {
    const Algorithm& algorithm = sha256_algorithm();
    if (algorithm.start != Sha256Start::ready) {
        start_ = algorithm.start;
        return;
    }
    auto state = std::make_unique<State>();
    state->object.resize(algorithm.object_length);
    if (BCryptCreateHash(algorithm.handle, &state->hash, state->object.data(),
                         static_cast<ULONG>(state->object.size()), nullptr, 0, 0) < 0) {
        state->hash = nullptr;
        start_ = Sha256Start::cannot_create;
        return;
    }
    state_ = std::move(state);
}

Sha256Engine::~Sha256Engine() = default;

bool Sha256Engine::add(const std::uint8_t* data, std::size_t size) {
    if (!state_) return false;
    // BCryptHashData takes at most 4 GiB - 1 per call.
    while (size > 0) {
        ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (BCryptHashData(state_->hash, const_cast<PUCHAR>(data), piece, 0) < 0) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool Sha256Engine::finish(std::array<std::uint8_t, 32>& digest) {
    if (!state_) return false;
    bool done = BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
    state_.reset();
    return done;
}

}  // namespace tessavon::setup::platform
