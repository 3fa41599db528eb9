// The samples of a sound or music bank: one WAV per distinct body offset, named by its index.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/adpcm.h"
#include "convert/named_outputs.h"
#include "convert/output_limits.h"
#include "core/bytes.h"

namespace tessavon::setup {

// "samples/" + the index zero-padded to at least three digits + ".wav".
std::string sample_name(std::uint32_t index);

// Where samples end and where their loops start, without their sound: each stretch of the body is read once,
// however many samples start inside it, so that thousands of samples sharing one long run cost one pass.
class SampleEnds {
public:
    // `loop_start` and `looped` of the sample at `offset`, with the failures of `decode_sample` (terminated);
    // `pcm` stays empty.
    DecodedSample describe(ByteView body, std::uint64_t offset);

private:
    // Blocks from a start to the end-flagged block `last`, all checked.
    struct Run {
        std::uint64_t last = 0;
        bool looped = false;
        std::vector<std::uint64_t> loop_blocks;  // offsets of the loop-start blocks, ascending
    };
    // By offset modulo the block size: only runs of one such class can share blocks.
    std::array<std::map<std::uint64_t, Run>, adpcm_block_size> runs_;
};

// Hands out sample indices in order of first use; the first use of an offset writes its "sample" row and, when
// the sample is wanted, decodes it within its limit and stores its 48000 Hz WAV in the outputs.
class BankSamples {
public:
    BankSamples(ByteView body, NamedOutputs& outputs, TextOutput& text, const OutputLimits& limits)
        : body_(body), outputs_(outputs), text_(text), limits_(limits) {}

    std::uint32_t index_of(std::uint64_t body_offset);

private:
    ByteView body_;
    NamedOutputs& outputs_;
    TextOutput& text_;
    const OutputLimits& limits_;
    std::map<std::uint64_t, std::uint32_t> indices_;
    SampleEnds ends_;
};

// The "velocity" row: the identity table when `table_offset` is 0xFFFFFFFF, else the 128 values
// after the table's 2 unused bytes; a value above 127 fails with `message`.
void write_velocity_row(TextOutput& text, ByteView header, std::uint32_t table_offset, const char* message);

}  // namespace tessavon::setup
