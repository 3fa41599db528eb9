// Placeholder until this part is built: every entry fails cleanly.
#include "convert/sound_bank.h"
#include "core/error.h"

namespace tessavon::setup {

NamedOutputs convert_sound_bank(ByteView, ByteView) { throw SetupError("Unsupported native conversion: sound-bank-pcm-v1"); }

}  // namespace tessavon::setup
