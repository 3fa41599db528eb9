// Placeholder until this part is built: every entry fails cleanly.
#include "convert/voice_bank.h"
#include "core/error.h"

namespace tessavon::setup {

NamedOutputs convert_voice_bank(ByteView, ByteView) { throw SetupError("Unsupported native conversion: voice-wav-v1"); }

}  // namespace tessavon::setup
