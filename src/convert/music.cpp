// Placeholder until this part is built: every entry fails cleanly.
#include "convert/music.h"
#include "core/error.h"

namespace tessavon::setup {

NamedOutputs convert_music(ByteView, ByteView, ByteView, int) { throw SetupError("Unsupported native conversion: music"); }

}  // namespace tessavon::setup
