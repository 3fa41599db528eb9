// Writes raw texture pixels and palettes byte for byte.
#include "forge/texture_writer.h"

namespace tessavon::setup::forge {
namespace {

// A small fixed generator so every picture is the same for the same seed on every machine.
class PatternSource {
public:
    // The arithmetic wraps modulo 2^32, and because the multiplier is odd no two seeds share a
    // starting state.
    explicit PatternSource(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    std::uint8_t next() {
        // A xorshift step: each line works on the result of the one before, so changing the order
        // or the shifts changes every generated picture. The top byte of the state is the output.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

Bytes patterned_bytes(std::uint64_t count, std::uint32_t seed) {
    PatternSource source(seed);
    Bytes bytes;
    bytes.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) bytes.push_back(source.next());
    return bytes;
}

}  // namespace

Bytes make_rgb16_texture(const std::vector<std::uint16_t>& pixels) {
    Bytes bytes;
    bytes.reserve(pixels.size() * 2);
    for (std::uint16_t pixel : pixels) append_u16le(bytes, pixel);
    return bytes;
}

Bytes make_rgba_texture(const std::vector<Rgba>& pixels) {
    Bytes bytes;
    bytes.reserve(pixels.size() * 4);
    for (const Rgba& pixel : pixels) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

Bytes make_palette(const std::vector<Rgba>& entries) {
    Bytes bytes = make_rgba_texture(entries);
    // Pads a short palette and cuts a long one: three entries give 12 bytes and 1012 zeros, while
    // entries after the 256th are dropped.
    bytes.resize(1024, 0);
    return bytes;
}

Bytes patterned_rgb16_texture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    // Widening the first factor makes the whole product 64-bit; 65536 x 65536 pixels would
    // otherwise wrap to 0.
    return patterned_bytes(std::uint64_t{width} * height * 2, seed);
}

Bytes patterned_rgba_texture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    return patterned_bytes(std::uint64_t{width} * height * 4, seed);
}

Bytes patterned_indices(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    return patterned_bytes(std::uint64_t{width} * height, seed);
}

Bytes patterned_palette(std::uint32_t seed) {
    // 256 entries of four bytes, with the fourth byte patterned like the others.
    return patterned_bytes(1024, seed);
}

}  // namespace tessavon::setup::forge
