// IPU intra pictures: forward DCT, quantisation, DC size codes and escape-coded coefficients.
#include "forge/ipu_picture_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "forge/fixed_sine.h"
#include "forge/rounding.h"

namespace tessavon::setup::forge {
namespace {

// Encodes YUV pictures as intra macroblocks: each 8x8 block is transformed, quantised and written
// as variable-length codes into a bit buffer. An encoder object carries the bit position, the
// quantiser and the DC predictors from block to block, so the order of blocks and macroblocks
// shapes the output. One picture format runs a single encoder over the whole picture; the other
// starts a fresh one for each 16-line band and joins the strips behind a small header. Transform
// and quantisation use integers throughout.
constexpr std::array<std::uint8_t, 64> zigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr std::array<std::uint8_t, 64> default_matrix_raster = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// Indexed by the quantiser scale code: code 16 gives a scale of 24. Entry 0 would make the
// quantiser step zero, which is why the encoder rejects code 0.
constexpr std::array<std::uint8_t, 32> non_linear_scale = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10, 12,
                                                           14, 16, 18, 20, 22, 24, 28, 32, 36,  40, 44,
                                                           48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// dct_dc_size codes (value, length) for luma and chroma, sizes 0 to 11.
constexpr std::array<std::pair<std::uint32_t, unsigned>, 12> luma_dc_codes = {{{0b100, 3},
                                                                               {0b00, 2},
                                                                               {0b01, 2},
                                                                               {0b101, 3},
                                                                               {0b110, 3},
                                                                               {0b1110, 4},
                                                                               {0b11110, 5},
                                                                               {0b111110, 6},
                                                                               {0b1111110, 7},
                                                                               {0b11111110, 8},
                                                                               {0b111111110, 9},
                                                                               {0b111111111, 9}}};
// Indexed by the bit size of the DC difference. With 10-bit DC the difference stays within 1023
// either way, so the size is at most 10.
constexpr std::array<std::pair<std::uint32_t, unsigned>, 12> chroma_dc_codes = {{{0b00, 2},
                                                                                 {0b01, 2},
                                                                                 {0b10, 2},
                                                                                 {0b110, 3},
                                                                                 {0b1110, 4},
                                                                                 {0b11110, 5},
                                                                                 {0b111110, 6},
                                                                                 {0b1111110, 7},
                                                                                 {0b11111110, 8},
                                                                                 {0b111111110, 9},
                                                                                 {0b1111111110, 10},
                                                                                 {0b1111111111, 10}}};

// A few codes of the intra VLC format 1 table (without their sign bit), by run and absolute level.
struct ShortCode {
    // The number of zero coefficients skipped since the last nonzero one.
    unsigned run;
    unsigned level;
    std::uint32_t bits;
    unsigned length;
};
// The pairs are distinct, so their order does not affect the result. A pair that is not listed
// still encodes, at the cost of a 24-bit escape.
constexpr ShortCode short_codes[] = {
    {0, 1, 0b10, 2},      {1, 1, 0b010, 3},    {0, 2, 0b110, 3},     {2, 1, 0b00101, 5},   {0, 3, 0b0111, 4},
    {3, 1, 0b00111, 5},   {4, 1, 0b000110, 6}, {1, 2, 0b00110, 5},   {5, 1, 0b000111, 6},  {6, 1, 0b0000110, 7},
    {7, 1, 0b0000100, 7}, {0, 4, 0b11100, 5},  {2, 2, 0b0000111, 7}, {8, 1, 0b0000101, 7}, {9, 1, 0b1111000, 7},
    {0, 5, 0b11101, 5},   {0, 6, 0b000101, 6},
};

// Expects the absolute level; null tells the caller to write an escape.
const ShortCode* short_code(unsigned run, unsigned level) {
    for (const ShortCode& code : short_codes) {
        if (code.run == run && code.level == level) return &code;
    }
    return nullptr;
}

// Collects bits with the most significant first: putting 0b101 with a count of 3 into an empty
// buffer gives the byte 0xA0.
class Bits {
public:
    // Bits of the value above count are ignored, which lets callers pass wider values.
    void put(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) & 7u;
        }
    }
    // The rest of the last byte stays zero and the next put opens a new byte. Align before
    // appending whole bytes through bytes(), or later bits would land in the appended data.
    void align() { used_ = 0; }
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
    // Bits already filled in the last byte; 0 means the next bit needs a new byte.
    unsigned used_ = 0;
};

// The DCT's basis times 2^20: 0.5 c(u) cos((2x + 1) u pi / 16), c(0) = sqrt(1/2), else 1.
constexpr unsigned basis_bits = 20;
// The DCT's output carries twice the basis' bits.
constexpr unsigned coefficient_bits = 2 * basis_bits;

const std::array<std::array<std::int64_t, 8>, 8>& dct_basis() {
    static const auto basis = [] {
        std::array<std::array<std::int64_t, 8>, 8> table{};
        table[0].fill(370728);  // 2^20 / (2 sqrt 2)
        for (std::uint32_t u = 1; u < 8; ++u) {
            // (2x + 1) u / 32 of a turn.
            for (std::uint32_t x = 0; x < 8; ++x) {
                // One 32nd of a turn is 2^27 in phase units. The product passes 2^32 for large u
                // and x (15 * 7 = 105 steps), but unsigned wrapping drops whole turns and leaves
                // the cosine unchanged. Shifting by 11 turns 2^30 scale into 2^20 and includes the
                // factor 0.5.
                table[u][x] = round_shift(fixed_cosine((2 * x + 1) * u * (std::uint32_t{1} << 27)), 31 - basis_bits);
            }
        }
        return table;
    }();
    return basis;
}

// Orthonormal 8x8 DCT of the samples, exact in integers, times 2^40; coefficient 0 is eight times the
// block's mean.
std::array<std::int64_t, 64> forward_dct(const std::array<std::int64_t, 64>& samples) {
    // Transforms rows first, then columns, with no rounding between the passes. For 8-bit samples
    // the results stay near 2^51, which leaves room in 64 bits for the later multiplication by 16.
    const auto& basis = dct_basis();
    std::array<std::int64_t, 64> rows{}, out{};
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            std::int64_t sum = 0;
            for (int x = 0; x < 8; ++x) sum += basis[u][x] * samples[y * 8 + x];
            rows[y * 8 + u] = sum;
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            std::int64_t sum = 0;
            for (int y = 0; y < 8; ++y) sum += basis[v][y] * rows[y * 8 + u];
            out[v * 8 + u] = sum;
        }
    }
    return out;
}

// Keeps references to the picture and the settings, so both must outlive it. One instance produces
// one continuous bitstream.
struct Encoder {
    const YuvPicture& picture;
    const IpuEncoding& encoding;
    Bits bits;
    // One predictor each for Y, U and V; the four luma blocks of a macroblock share the first.
    std::array<std::int32_t, 3> last_dc{};
    std::array<std::uint32_t, 64> matrix{};  // by zigzag position
    std::uint32_t qscale = 1;

    Encoder(const YuvPicture& p, const IpuEncoding& e) : picture(p), encoding(e) {
        if (e.dc_precision_bits != 8 && e.dc_precision_bits != 10) throw std::invalid_argument("DC precision");
        if (e.quantiser_scale_code < 1 || e.quantiser_scale_code > 31) throw std::invalid_argument("scale code");
        if (p.width % 16 || p.height % 16) throw std::invalid_argument("picture size");
        // A custom matrix is taken as already in zigzag order. Its entries after the first must
        // not be zero, because they are part of the divisor for the AC coefficients.
        for (int k = 0; k < 64; ++k) matrix[k] = e.intra_matrix ? (*e.intra_matrix)[k] : default_intra_matrix_zigzag[k];
        qscale = non_linear_scale[e.quantiser_scale_code];
        reset_dc();
    }

    unsigned precision() const { return encoding.dc_precision_bits == 10 ? 2 : 0; }
    // Starts prediction at mid-range: 128 for 8-bit DC, 512 for 10-bit.
    void reset_dc() { last_dc.fill(128 << precision()); }

    // The stride is the width of the plane itself, so chroma calls pass half the picture width.
    // The component selects the DC predictor and the code table.
    void block(const std::vector<std::uint8_t>& plane, std::uint32_t stride, std::uint32_t x0, std::uint32_t y0,
               int component) {
        std::array<std::int64_t, 64> samples{};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) samples[y * 8 + x] = plane[(y0 + y) * stride + x0 + x];
        const std::array<std::int64_t, 64> coefficients = forward_dct(samples);

        std::int32_t dc_max = (256 << precision()) - 1;
        // Coefficient 0 is eight times the mean, so a flat block of 100 gives DC 100 with 8 bits,
        // or 400 with 10 bits, where the step is 2.
        const std::int64_t dc_step = std::int64_t{8 >> precision()} << coefficient_bits;
        auto dc = static_cast<std::int32_t>(std::clamp<std::int64_t>(round_divide(coefficients[0], dc_step), 0, dc_max));
        std::int32_t diff = dc - last_dc[component];
        // Predicts from the quantised value, which is what a decoder can reconstruct.
        last_dc[component] = dc;
        unsigned size = 0;
        while ((std::abs(diff) >> size) != 0) ++size;
        const auto& code = component == 0 ? luma_dc_codes[size] : chroma_dc_codes[size];
        bits.put(code.first, code.second);
        // Negative differences are offset so that their top bit is 0: with size 3, 5 is written as
        // 101 and -5 as -5 + 7 = 2, or 010.
        if (size > 0) bits.put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);

        // The common run/level pairs take their intra VLC format 1 codes; every other pair an escape
        // (000001, 6-bit run, 12-bit level).
        unsigned run = 0;
        for (int k = 1; k < 64; ++k) {
            // With scale 2 and matrix entry 16, a coefficient of 50 gives level 50 * 16 / 32 = 25.
            // Both sides carry the 2^40 factor, so it cancels.
            const std::int64_t step = std::int64_t{qscale * matrix[k]} << coefficient_bits;
            auto level = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(round_divide(coefficients[zigzag[k]] * 16, step), -2047, 2047));
            // Zeros are only counted. A run that reaches the end of the block is never written, as
            // the end-of-block code covers it.
            if (level == 0) {
                ++run;
                continue;
            }
            const ShortCode* code =
                encoding.escape_every_coefficient ? nullptr : short_code(run, static_cast<unsigned>(std::abs(level)));
            if (code != nullptr) {
                bits.put(code->bits, code->length);
                bits.put(level < 0 ? 1 : 0, 1);
            } else {
                bits.put(0b000001, 6);
                bits.put(run, 6);
                // The clamp to 2047 makes the level fit 12 bits in two's complement: -3 becomes
                // 0xFFD. The run fits its 6 bits too, since it is at most 62.
                bits.put(static_cast<std::uint32_t>(level) & 0xFFFu, 12);
            }
            run = 0;
        }
        bits.put(0b0110, 4);  // end of block in the intra VLC format 1 table
    }

    // The address increment is left out for the first macroblock of a bitstream; the others write
    // the code for a step of one.
    void macroblock(std::uint32_t mx, std::uint32_t my, bool address_increment) {
        if (address_increment) bits.put(1, 1);
        // Scale code 1 is not written to the stream; any other code is repeated in every
        // macroblock.
        if (encoding.quantiser_scale_code == 1) {
            bits.put(1, 1);  // intra
        } else {
            bits.put(0b01, 2);  // intra with a quantiser scale code
            bits.put(encoding.quantiser_scale_code, 5);
        }
        std::uint32_t x = mx * 16, y = my * 16;
        block(picture.y, picture.width, x, y, 0);
        block(picture.y, picture.width, x + 8, y, 0);
        block(picture.y, picture.width, x, y + 8, 0);
        block(picture.y, picture.width, x + 8, y + 8, 0);
        // Chroma planes have half the width and height, so one 8x8 block of each covers the whole
        // 16x16 macroblock.
        block(picture.u, picture.width / 2, x / 2, y / 2, 1);
        block(picture.v, picture.width / 2, x / 2, y / 2, 2);
    }
};

void append_terminator(Bytes& bytes) {
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB0});
}

}  // namespace

// Reorders the raster table by scan position: entry 3 is raster entry 16, which is 19.
const std::array<std::uint8_t, 64> default_intra_matrix_zigzag = [] {
    std::array<std::uint8_t, 64> table{};
    for (int k = 0; k < 64; ++k) table[k] = default_matrix_raster[zigzag[k]];
    return table;
}();

std::uint8_t ipu_picture_flags(const IpuEncoding& encoding) {
    return encoding.dc_precision_bits == 10 ? 0x62 : 0x60;
}

Bytes encode_vsf1_picture(const YuvPicture& picture, const IpuEncoding& encoding) {
    Encoder encoder(picture, encoding);
    encoder.bits.put(ipu_picture_flags(encoding), 8);
    // One bitstream: the DC predictors run on from band to band.
    for (std::uint32_t my = 0; my < picture.height / 16; ++my)
        for (std::uint32_t mx = 0; mx < picture.width / 16; ++mx) encoder.macroblock(mx, my, mx != 0 || my != 0);
    // The terminator is made of whole bytes, so the last partial byte must be closed first.
    encoder.bits.align();
    append_terminator(encoder.bits.bytes());
    return std::move(encoder.bits.bytes());
}

// The new encoder resets the DC predictors, so a strip does not depend on the bands before it. The
// band must be below height / 16. No terminator is added; encode_vsf2_picture appends one after
// each strip.
Bytes encode_ipu_strip(const YuvPicture& picture, std::uint32_t band, const IpuEncoding& encoding) {
    Encoder encoder(picture, encoding);
    for (std::uint32_t mx = 0; mx < picture.width / 16; ++mx) encoder.macroblock(mx, band, mx != 0);
    encoder.bits.align();
    return std::move(encoder.bits.bytes());
}

Bytes encode_vsf2_picture(const YuvPicture& picture, const IpuEncoding& encoding, const Vsf2Options& options) {
    // A custom matrix that is not carried still drives the quantisation but does not appear in the
    // payload.
    if (options.carry_matrix && !encoding.intra_matrix) throw std::invalid_argument("no matrix to carry");
    Bytes body;
    if (options.carry_matrix) body.insert(body.end(), encoding.intra_matrix->begin(), encoding.intra_matrix->end());
    for (std::uint32_t band = 0; band < picture.height / 16; ++band) {
        Bytes strip = encode_ipu_strip(picture, band, encoding);
        body.insert(body.end(), strip.begin(), strip.end());
        append_terminator(body);
    }
    // Padding goes in before the sizes are taken, so both size fields include it.
    body.insert(body.end(), options.padding_bytes, 0);

    Bytes payload;
    // The first size also counts the four header words: a body of 100 bytes is stored as 116, then
    // 100.
    append_u32le(payload, static_cast<std::uint32_t>(body.size() + 16));
    append_u32le(payload, static_cast<std::uint32_t>(body.size()));
    append_u32le(payload, ipu_picture_flags(encoding));
    append_u32le(payload, options.carry_matrix ? 1 : 0);
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
}

}  // namespace tessavon::setup::forge
