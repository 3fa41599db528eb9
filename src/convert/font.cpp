// Placeholder until this part is built: every entry fails cleanly.
#include "convert/font.h"
#include "core/error.h"

namespace tessavon::setup {

NamedOutputs convert_font(ByteView) { throw SetupError("Unsupported native conversion: font-bitmap-v1"); }

}  // namespace tessavon::setup
