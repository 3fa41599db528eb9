// The samples of a sound or music bank: one WAV per distinct body offset, named by its index.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "convert/named_outputs.h"
#include "core/bytes.h"

namespace tessavon::setup {

// "samples/" + the index zero-padded to at least three digits + ".wav".
std::string sample_name(std::uint32_t index);

// Hands out sample indices in order of first use; the first use of an offset decodes the sample,
// stores its 48000 Hz WAV in the outputs and writes its "sample" row.
class BankSamples {
public:
    BankSamples(ByteView body, NamedOutputs& outputs, std::string& text)
        : body_(body), outputs_(outputs), text_(text) {}

    std::uint32_t index_of(std::uint64_t body_offset);

private:
    ByteView body_;
    NamedOutputs& outputs_;
    std::string& text_;
    std::map<std::uint64_t, std::uint32_t> indices_;
};

// The "velocity" row: the identity table when `table_offset` is 0xFFFFFFFF, else the 128 values
// after the table's 2 unused bytes; a value above 127 fails with `message`.
void write_velocity_row(std::string& text, ByteView header, std::uint32_t table_offset, const char* message);

}  // namespace tessavon::setup
