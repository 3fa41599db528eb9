// The one WAV writer: a canonical 44-byte header followed by the PCM bytes.
#include "convert/wav.h"

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Writes 16-bit PCM WAV data. make_wav puts the header and samples together, while
// append_wav_header also serves callers that fill in the PCM themselves. The array parameter here
// admits only four-character tags and drops their NUL.
void append_text(Bytes& out, const char (&text)[5]) {
    out.insert(out.end(), text, text + 4);
}

}  // namespace

void append_wav_header(Bytes& out, std::uint64_t pcm_size, std::uint32_t channels, std::uint32_t rate) {
    require(channels >= 1 && channels <= 16 && rate <= 192000 && pcm_size <= max_wav_pcm_size, "Invalid PCM extent");
    auto size = static_cast<std::uint32_t>(pcm_size);
    append_text(out, "RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36; the PCM limit keeps the
    // sum within 32 bits.
    append_u32le(out, size + 36);
    append_text(out, "WAVE");
    append_text(out, "fmt ");
    append_u32le(out, 16);
    append_u16le(out, 1);
    append_u16le(out, static_cast<std::uint16_t>(channels));
    append_u32le(out, rate);
    append_u32le(out, channels * rate * 2);
    append_u16le(out, static_cast<std::uint16_t>(channels * 2));
    append_u16le(out, 16);
    append_text(out, "data");
    append_u32le(out, size);
}

Bytes make_wav(ByteView pcm, std::uint32_t channels, std::uint32_t rate) {
    Bytes out;
    // An oversized input skips the reserve, so the header's check reports it before any large
    // allocation.
    if (pcm.size() <= max_wav_pcm_size) out.reserve(wav_header_size + pcm.size());
    append_wav_header(out, pcm.size(), channels, rate);
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

}  // namespace tessavon::setup
