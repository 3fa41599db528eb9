// The parts of the ".hd" bank header and its ".bd" body that music banks and keyed sound banks share.
#include "forge/bank_header_writer.h"

#include <stdexcept>

namespace tessavon::setup::forge {
namespace {

// Builds bank data in growing byte buffers: a caller starts from the fixed part, appends further
// parts, and patches their offsets into fields already present. The put functions overwrite
// without growing the buffer, so the bytes at the given position must exist first.
constexpr std::uint32_t fixed_part = 128;

}  // namespace

void put_bank_u16(Bytes& out, std::size_t at, std::uint32_t value) {
    // Tested before either byte is written, so a throw leaves the buffer unchanged.
    if (value > 0xFFFF) throw std::length_error("Bank offset does not fit 16 bits");
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_bank_u32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t end_offset(const Bytes& out) {
    return static_cast<std::uint32_t>(out.size());
}

Bytes bank_header_start() {
    Bytes out(fixed_part, 0);
    out[12] = 'S', out[13] = 'S', out[14] = 'h', out[15] = 'd';
    return out;
}

std::vector<std::uint32_t> append_bank_samples(Bytes& body, const std::vector<Bytes>& samples) {
    std::vector<std::uint32_t> offsets;
    for (const Bytes& sample : samples) {
        // Offsets count from the start of the body, including bytes already there. Samples of 16
        // and 32 bytes added to an empty body give 0 and 16.
        offsets.push_back(end_offset(body));
        body.insert(body.end(), sample.begin(), sample.end());
    }
    return offsets;
}

std::uint32_t append_velocity_table(Bytes& out, const std::optional<std::array<std::uint8_t, 128>>& velocity) {
    if (!velocity) return 0xFFFFFFFF;
    // Taken before the append, so it points at the two zero bytes, not at the first entry.
    const std::uint32_t offset = end_offset(out);
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), velocity->begin(), velocity->end());
    return offset;
}

}  // namespace tessavon::setup::forge
