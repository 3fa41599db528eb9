// SHA-256 through OpenSSL's EVP interface.
#include "platform/sha256_engine.h"

#include <openssl/evp.h>

namespace tessavon::setup::platform {
namespace {

// Fetched once per process; a static local is initialised safely across threads.
const EVP_MD* sha256_algorithm() {
    static const EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm;
}

}  // namespace

// Owns the context: EVP_MD_CTX_free accepts null, so a State whose allocation failed can still be
// destroyed.
struct Sha256Engine::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Engine::Sha256Engine() {
    const EVP_MD* algorithm = sha256_algorithm();
    if (algorithm == nullptr) {
        start_ = Sha256Start::cannot_open;
        return;
    }
    if (EVP_MD_get_size(algorithm) != 32) {
        start_ = Sha256Start::cannot_read_properties;
        return;
    }
    // The state moves into state_ only after the digest has been initialised. A null state_
    // therefore means a failed start or a finished engine, and add and finish return false on it.
    auto state = std::make_unique<State>();
    state->context = EVP_MD_CTX_new();
    if (state->context == nullptr || EVP_DigestInit_ex(state->context, algorithm, nullptr) != 1) {
        start_ = Sha256Start::cannot_create;
        return;
    }
    state_ = std::move(state);
}

Sha256Engine::~Sha256Engine() = default;

bool Sha256Engine::add(const std::uint8_t* data, std::size_t size) {
    return state_ && EVP_DigestUpdate(state_->context, data, size) == 1;
}

bool Sha256Engine::finish(std::array<std::uint8_t, 32>& digest) {
    if (!state_) return false;
    // OpenSSL writes into a buffer large enough for its longest digest, so the caller's array is
    // touched only when the call succeeded and gave exactly 32 bytes.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool done = EVP_DigestFinal_ex(state_->context, out, &length) == 1 && length == digest.size();
    // Dropped on failure too, so a second finish or a later add returns false.
    state_.reset();
    if (done) std::copy(out, out + digest.size(), digest.begin());
    return done;
}

}  // namespace tessavon::setup::platform
