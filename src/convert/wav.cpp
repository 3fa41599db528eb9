// Placeholder until this part is built: every entry fails cleanly.
#include "convert/wav.h"
#include "core/error.h"

namespace tessavon::setup {

Bytes make_wav(ByteView, std::uint32_t, std::uint32_t) { throw SetupError("WAV output is not available yet"); }

}  // namespace tessavon::setup
