// Voice banks to one WAV file per voice line.
#pragma once

#include "convert/named_outputs.h"
#include "core/bytes.h"

namespace tessavon::setup {

// `stream` is the disc file named by the asset's "stream_source", or an empty view.
NamedOutputs convert_voice_bank(ByteView bank, ByteView stream);

}  // namespace tessavon::setup
