// Rewrites an IPU "VSF2" picture into a one-picture MPEG-2 video stream that carries its quantiser matrix.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace tessavon::setup {

// The MPEG-2 elementary stream for one "VSF2" payload; a payload that carries a matrix replaces `intra_matrix`.
Bytes ipu_to_mpeg2(ByteView payload, std::uint32_t width, std::uint32_t height, Bytes& intra_matrix);

// The position of the first 00 00 01 B0 at or after `from`, or the payload size when there is none.
std::uint64_t find_strip_terminator(ByteView payload, std::uint64_t from);

inline constexpr std::uint64_t vsf2_descriptor_bytes = 16;
inline constexpr std::uint64_t intra_matrix_bytes = 64;

}  // namespace tessavon::setup
