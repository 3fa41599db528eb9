// An IPU picture encoder: intra macroblocks with a DCT, quantised with the default or a given intra matrix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "forge/movie_picture_source.h"

namespace tessavon::setup::forge {

// The MPEG default intra matrix in zigzag order, as a sequence header stores it.
extern const std::array<std::uint8_t, 64> default_intra_matrix_zigzag;

struct IpuEncoding {
    std::uint32_t dc_precision_bits = 8;  // 8 (flags 0x60) or 10 (flags 0x62)
    // The matrix the decoder will use, in zigzag order; none: the default matrix.
    std::optional<std::array<std::uint8_t, 64>> intra_matrix;
    // Non-linear quantiser scale code 1 to 31; above 1 every macroblock carries it.
    std::uint32_t quantiser_scale_code = 1;
    // Code every coefficient as an escape, even those with a short code (the same picture, more bits).
    bool escape_every_coefficient = false;
};

// The picture flags byte for an encoding (0x60 or 0x62).
std::uint8_t ipu_picture_flags(const IpuEncoding& encoding);

// "VSF1": the flags byte, every macroblock of the picture, alignment and the end code 00 00 01 B0.
Bytes encode_vsf1_picture(const YuvPicture& picture, const IpuEncoding& encoding = {});

// One strip of 16 rows without its terminator: the band's macroblocks, the first without an address
// increment, padded to a byte; the DC predictors start afresh as in every MPEG-2 slice.
Bytes encode_ipu_strip(const YuvPicture& picture, std::uint32_t band, const IpuEncoding& encoding);

struct Vsf2Options {
    bool carry_matrix = false;        // store `intra_matrix` of the encoding in the payload
    std::uint32_t padding_bytes = 0;  // zeros after the last strip terminator
};

// "VSF2": the 16-byte descriptor, the optional matrix, the strips with their terminators, the padding.
Bytes encode_vsf2_picture(const YuvPicture& picture, const IpuEncoding& encoding = {}, const Vsf2Options& options = {});

}  // namespace tessavon::setup::forge
