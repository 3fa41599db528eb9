// Placeholder until this part is built: every entry fails cleanly.
#include "convert/stream_audio.h"
#include "core/error.h"

namespace tessavon::setup {

Bytes decode_stream(ByteView, std::uint32_t) { throw SetupError("Unsupported native conversion: stream-wav-v1"); }

}  // namespace tessavon::setup
