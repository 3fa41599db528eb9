// SHA-256 through OpenSSL's EVP interface.
#include "core/sha256.h"

#include <openssl/evp.h>

#include <fstream>

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {
namespace {

// The algorithm is fetched once per process; a static local is initialised safely across threads.
const EVP_MD* sha256_algorithm() {
    static const EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    require(algorithm != nullptr, "Cannot open SHA256");
    return algorithm;
}

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    // Also runs when the Sha256 constructor throws after allocating the context, since state_ is a
    // finished member by then. Freeing a null context does nothing.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const EVP_MD* algorithm = sha256_algorithm();
    state_->context = EVP_MD_CTX_new();
    require(state_->context != nullptr && EVP_DigestInit_ex(state_->context, algorithm, nullptr) == 1,
            "Cannot create SHA256");
}

// Defaulted here, not in the header, because unique_ptr needs the complete State type to delete
// it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(ByteView bytes) {
    // The state is empty after finish() or after being moved from, so a late add() raises an error
    // and never touches a null pointer.
    require(state_ && EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) == 1, "SHA256 failed");
}

std::string Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(state_ && EVP_DigestFinal_ex(state_->context, digest, &length) == 1 && length == 32,
            "SHA256 finalization failed");
    // Dropping the state makes the object single-use: a second finish() fails the check above.
    state_.reset();
    return hex_text(ByteView(digest, length));
}

std::string hex_text(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first, so the byte 0xAF becomes "af".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

std::string sha256_hex(ByteView bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.finish();
}

std::string hash_file(const std::filesystem::path& path) {
    static constexpr std::size_t piece = 65536;
    // Reused by later calls on the same thread, which saves an allocation per file and needs no
    // lock.
    thread_local std::unique_ptr<char[]> buffer(new char[piece]);
    std::ifstream stream(path, std::ios::binary);
    require(stream.is_open(), "Cannot verify " + path_to_utf8(path));
    Sha256 hash;
    while (stream.good()) {
        stream.read(buffer.get(), piece);
        std::streamsize got = stream.gcount();
        // The last read is usually short and sets the fail bit, yet gcount still tells how much
        // arrived. A file of 70000 bytes is hashed as 65536 and then 4464 bytes.
        if (got > 0) hash.add(ByteView(reinterpret_cast<const std::uint8_t*>(buffer.get()), got));
    }
    // The loop also stops on a read error; only reaching the end proves that the whole file was
    // hashed.
    require(stream.eof(), "Cannot read " + path_to_utf8(path));
    return hash.finish();
}

}  // namespace tessavon::setup
