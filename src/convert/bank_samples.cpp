// The samples of a sound or music bank: one WAV per distinct body offset, named by its index.
#include "convert/bank_samples.h"

#include <cstdio>

#include "convert/adpcm.h"
#include "convert/tsv_row.h"
#include "convert/wav.h"
#include "core/error.h"

namespace tessavon::setup {

// Numbers the samples of a bank as they are first asked for, and writes the text rows that
// describe them. A repeated offset is answered from the map alone, so it adds no second WAV or
// row. Each row goes straight to the shared text, so the order of calls is the order of the rows.
std::string sample_name(std::uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "samples/%03u.wav", static_cast<unsigned>(index));
    return name;
}

std::uint32_t BankSamples::index_of(std::uint64_t body_offset) {
    auto found = indices_.find(body_offset);
    if (found != indices_.end()) return found->second;
    // Read before the insertion, so the first offset gets 0 and the next new one gets 1.
    auto index = static_cast<std::uint32_t>(indices_.size());
    indices_.emplace(body_offset, index);
    DecodedSample sample = decode_sample(body_, body_offset, true);
    std::string name = sample_name(index);
    outputs_[name] = make_wav(sample.pcm, 1, 48000);
    TsvRow(text_)
        .field("sample")
        .field(index)
        .field(name)
        .field(sample.loop_start)
        .field(static_cast<std::uint32_t>(sample.looped ? 1 : 0))
        .end();
    return index;
}

void write_velocity_row(std::string& text, ByteView header, std::uint32_t table_offset, const char* message) {
    TsvRow row(text);
    row.field("velocity");
    if (table_offset == 0xFFFFFFFF) {
        for (std::uint32_t v = 0; v < 128; ++v) row.field(v);
    } else {
        // Widened to 64 bits before adding, so an offset near the 32-bit limit cannot wrap; offset
        // 0x40 reads bytes 0x42 to 0xC1.
        ByteView values = subview(header, std::uint64_t{table_offset} + 2, 128);
        for (std::uint64_t v = 0; v < 128; ++v) {
            std::uint8_t value = read_u8(values, v);
            require(value <= 127, message);
            row.field(value);
        }
    }
    row.end();
}

}  // namespace tessavon::setup
