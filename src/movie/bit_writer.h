// A growing buffer written bit by bit, most significant bit first, for MPEG-2 headers.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

class BitWriter {
public:
    // Appends the `bits` low bits of `value`; a value too wide for its field fails with "Invalid MPEG header field".
    void put(std::uint32_t value, unsigned bits);
    // The next bit starts a new byte; the unwritten low bits of the current byte stay 0.
    void align() { bit_position_ = 0; }
    // Appends whole bytes, each as 8 bits, from the current bit position.
    void put_bytes(ByteView bytes);

    const Bytes& bytes() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    unsigned bit_position_ = 0;  // bits already used in the last byte; 0 means a new byte is due
};

}  // namespace tessavon::setup
