// Sound banks (".hd" header and ".bd" body) to WAV samples and a bank table.
#pragma once

#include "convert/named_outputs.h"
#include "core/bytes.h"

namespace tessavon::setup {

// {"bank.tsv", "samples/000.wav", ...}
NamedOutputs convert_sound_bank(ByteView header, ByteView body);

}  // namespace tessavon::setup
