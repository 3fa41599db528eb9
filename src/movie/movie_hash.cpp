// MovieHash over the system's SHA-256, with messages of its own.
#include "movie/movie_hash.h"

#include "core/error.h"
#include "core/sha256.h"

namespace tessavon::setup {

// Runs one platform hash engine as a stream: construction starts it, add() takes bytes in order
// and finish() turns the digest into text, each failing step being reported under its own message.
MovieHash::MovieHash() {
    switch (engine_.start()) {
        case platform::Sha256Start::ready:
            break;
        case platform::Sha256Start::cannot_open:
            throw SetupError("Cannot open movie hash");
        case platform::Sha256Start::cannot_read_properties:
            throw SetupError("Cannot read movie hash properties");
        case platform::Sha256Start::cannot_create:
            throw SetupError("Cannot create movie hash");
    }
}

MovieHash::~MovieHash() = default;

// Splitting the data over several calls does not change the digest; only the order of the bytes
// counts.
void MovieHash::add(ByteView bytes) {
    require(engine_.add(bytes.data(), bytes.size()), "Cannot hash movie data");
}

std::string MovieHash::finish() {
    std::array<std::uint8_t, 32> digest{};
    require(engine_.finish(digest), "Cannot finish movie hash");
    return hex_text(ByteView(digest.data(), digest.size()));
}

}  // namespace tessavon::setup
