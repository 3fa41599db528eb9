// The samples of a sound or music bank: one WAV per distinct body offset, named by its index.
#include "convert/bank_samples.h"

#include <cstdio>
#include <iterator>

#include "convert/adpcm.h"
#include "convert/tsv_row.h"
#include "convert/wav.h"
#include "core/error.h"

namespace tessavon::setup {

std::string sample_name(std::uint32_t index) {
    // Ten digits, the most a 32-bit index can have, make 23 bytes with the terminator, so the name
    // is never cut short.
    char name[32];
    std::snprintf(name, sizeof name, "samples/%03u.wav", static_cast<unsigned>(index));
    return name;
}

DecodedSample SampleEnds::describe(ByteView body, std::uint64_t offset) {
    require(offset <= body.size(), "Sample offset is invalid");
    // Runs in one class never overlap, so the last one starting at or before `offset` is the only
    // one that can contain it.
    std::map<std::uint64_t, Run>& runs = runs_[offset % adpcm_block_size];
    auto next = runs.upper_bound(offset);
    auto known = next == runs.begin() ? runs.end() : std::prev(next);
    if (known == runs.end() || known->second.last < offset) {
        // Read on to the end block, or to the start of a stretch already read, which then joins this one.
        Run run;
        for (std::uint64_t at = offset;; at += adpcm_block_size) {
            // With a run stored for 32 to 80, a request for 0 reads blocks 0 and 16, then takes
            // over the rest. The run is now keyed 0, and a later request for 32 finds it there.
            if (next != runs.end() && next->first == at) {
                run.last = next->second.last;
                run.looped = next->second.looped;
                run.loop_blocks.insert(run.loop_blocks.end(), next->second.loop_blocks.begin(),
                                       next->second.loop_blocks.end());
                runs.erase(next);
                break;
            }
            // `at` never exceeds the body size here, so the subtraction cannot wrap.
            require(body.size() - at >= adpcm_block_size, "Unterminated sound-bank sample");
            ByteView block = subview(body, at, adpcm_block_size);
            std::uint8_t flags = read_u8(block, 1);
            check_adpcm_block_header(block);
            // Tested before the end flag, so an end block that also starts a loop is still
            // recorded.
            if (flags & 4) run.loop_blocks.push_back(at);
            if (flags & 1) {
                run.last = at;
                run.looped = (flags & 2) != 0;
                break;
            }
        }
        known = runs.emplace(offset, std::move(run)).first;
    }
    const Run& run = known->second;
    DecodedSample sample;
    sample.looped = run.looped;
    // The last loop-start block from the sample's start on sets its loop start.
    if (!run.loop_blocks.empty() && run.loop_blocks.back() >= offset) {
        // For a sample at 32 whose last loop block is at 80, this gives 48 / 16 * 28 = 84.
        sample.loop_start =
            static_cast<std::uint32_t>((run.loop_blocks.back() - offset) / adpcm_block_size * adpcm_block_samples);
    }
    return sample;
}

std::uint32_t BankSamples::index_of(std::uint64_t body_offset) {
    auto found = indices_.find(body_offset);
    if (found != indices_.end()) return found->second;
    // Taken before the insertion, so indices run from 0 without gaps.
    auto index = static_cast<std::uint32_t>(indices_.size());
    indices_.emplace(body_offset, index);
    std::string name = sample_name(index);
    DecodedSample sample;
    if (limits_.wants(name)) {
        const std::uint64_t limit = limits_.limit(name);
        // The limit covers the whole WAV, so the header's share comes off first; a limit no larger
        // than the header leaves no room for PCM.
        const std::uint64_t pcm_limit = limit > wav_header_size ? limit - wav_header_size : 0;
        sample = decode_sample(body_, body_offset, true, pcm_limit, name);
        outputs_[name] = make_wav(sample.pcm, 1, 48000);
    } else {
        // An unwanted sample is still checked to its end block, and its row carries the same loop
        // values as if it had been decoded.
        sample = ends_.describe(body_, body_offset);
    }
    TsvRow(text_)
        .field("sample")
        .field(index)
        .field(name)
        .field(sample.loop_start)
        .field(static_cast<std::uint32_t>(sample.looped ? 1 : 0))
        .end();
    return index;
}

void write_velocity_row(TextOutput& text, ByteView header, std::uint32_t table_offset, const char* message) {
    TsvRow row(text);
    row.field("velocity");
    if (table_offset == 0xFFFFFFFF) {
        for (std::uint32_t v = 0; v < 128; ++v) row.field(v);
    } else {
        // Widened before adding, since an offset such as 0xFFFFFFFE would wrap to 0 in 32 bits.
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
