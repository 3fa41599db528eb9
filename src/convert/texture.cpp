// Placeholder until this part is built: every entry fails cleanly.
#include "convert/texture.h"
#include "core/error.h"

namespace tessavon::setup {

Bytes convert_rgb16_texture(ByteView, std::int32_t, std::int32_t) { throw SetupError("Unsupported native conversion: effect-bitmap-v1"); }
Bytes convert_rgba_texture(ByteView, std::int32_t, std::int32_t) { throw SetupError("Unsupported native conversion: rgba-bitmap-v1"); }
Bytes convert_indexed_texture(ByteView, std::int32_t, std::int32_t) { throw SetupError("Unsupported native conversion: effect-index-bitmap-v1"); }

}  // namespace tessavon::setup
