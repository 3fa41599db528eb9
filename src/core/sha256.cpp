// SHA-256 digests through the system's SHA-256, with this system's messages.
#include "core/sha256.h"

#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "platform/file_reading.h"
#include "platform/sha256_engine.h"

namespace tessavon::setup {

struct Sha256::State {
    platform::Sha256Engine engine;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    switch (state_->engine.start()) {
        case platform::Sha256Start::ready:
            break;
        case platform::Sha256Start::cannot_open:
            throw SetupError("Cannot open SHA256");
        case platform::Sha256Start::cannot_read_properties:
            throw SetupError("SHA256 properties failed");
        case platform::Sha256Start::cannot_create:
            throw SetupError("Cannot create SHA256");
    }
}

// Defaulted here, not in the header, because unique_ptr needs the complete State type to delete
// it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(ByteView bytes) {
    require(state_ && state_->engine.add(bytes.data(), bytes.size()), "SHA256 failed");
}

std::string Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    require(state_ && state_->engine.finish(digest), "SHA256 finalization failed");
    state_.reset();
    return hex_text(ByteView(digest.data(), digest.size()));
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
    // A buffer of each call's own: in MinGW builds a thread_local object with a destructor is destroyed after
    // the thread's storage holding it has been freed, which corrupts the heap when a thread ends.
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(piece);
    platform::FileReader file(path);
    require(file.opened(), "Cannot verify " + display_path(path));
    Sha256 hash;
    while (true) {
        const std::int64_t got = file.read(buffer.get(), piece);
        require(got >= 0, "Cannot read " + display_path(path));
        if (got == 0) break;
        hash.add(ByteView(buffer.get(), static_cast<std::size_t>(got)));
    }
    return hash.finish();
}

}  // namespace tessavon::setup
