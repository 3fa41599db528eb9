// MovieHash over the platform's SHA-256 (OpenSSL's EVP interface here).
#include "movie/movie_hash.h"

#include <openssl/evp.h>

#include "core/error.h"
#include "core/sha256.h"

namespace tessavon::setup {

// Feeds byte ranges into one running SHA-256 and returns the result as hexadecimal text. The
// constructor fetches the algorithm and starts the digest, add extends it in call order, and
// finish closes it. Nothing restarts the context afterwards, so one object serves one digest.
MovieHash::MovieHash() {
    algorithm_ = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    require(algorithm_ != nullptr, "Cannot open movie hash");
    if (EVP_MD_get_size(algorithm_) != 32) {
        // The destructor does not run when a constructor throws, so each failure path frees what
        // it already holds.
        EVP_MD_free(algorithm_);
        throw SetupError("Cannot read movie hash properties");
    }
    hash_ = EVP_MD_CTX_new();
    if (hash_ == nullptr || EVP_DigestInit_ex(hash_, algorithm_, nullptr) != 1) {
        EVP_MD_CTX_free(hash_);
        EVP_MD_free(algorithm_);
        throw SetupError("Cannot create movie hash");
    }
}

MovieHash::~MovieHash() {
    EVP_MD_CTX_free(hash_);
    EVP_MD_free(algorithm_);
}

void MovieHash::add(ByteView bytes) {
    require(EVP_DigestUpdate(hash_, bytes.data(), bytes.size()) == 1, "Cannot hash movie data");
}

std::string MovieHash::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(hash_, digest, &length) == 1 && length == 32, "Cannot finish movie hash");
    return hex_text(ByteView(digest, length));
}

}  // namespace tessavon::setup
