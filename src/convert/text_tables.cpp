// Placeholder until this part is built: every entry fails cleanly.
#include "convert/text_tables.h"
#include "core/error.h"

namespace tessavon::setup {

Bytes convert_speech_vocabulary(ByteView) { throw SetupError("Unsupported native conversion: speech-vocabulary-v1"); }
Bytes convert_motion_sounds(ByteView) { throw SetupError("Unsupported native conversion: motion-sounds-v1"); }
Bytes convert_inventory(ByteView) { throw SetupError("Unsupported native conversion: inventory-tsv-v1"); }
Bytes convert_interactions(ByteView) { throw SetupError("Unsupported native conversion: interaction-tsv-v1"); }

}  // namespace tessavon::setup
