// Placeholder until this part is built: every entry fails cleanly.
#include "convert/speech_normalization.h"
#include "core/error.h"

namespace tessavon::setup {

Bytes convert_speech_normalization(ByteView) { throw SetupError("Unsupported native conversion: speech-normalization-v1"); }

}  // namespace tessavon::setup
