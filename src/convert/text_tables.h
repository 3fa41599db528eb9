// The game's binary text tables to tab-separated text.
#pragma once

#include "core/bytes.h"

namespace tessavon::setup {

Bytes convert_speech_vocabulary(ByteView source);
Bytes convert_motion_sounds(ByteView source);
Bytes convert_inventory(ByteView source);
Bytes convert_interactions(ByteView source);

}  // namespace tessavon::setup
