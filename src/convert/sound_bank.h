// Sound banks (".hd" header and ".bd" body) to WAV samples and a bank table.
#pragma once

#include "convert/named_outputs.h"
#include "convert/output_limits.h"
#include "core/bytes.h"

namespace tessavon::setup {

// {"bank.tsv", "samples/000.wav", ...}: every output, or with bounded `limits` only those it wants, each within
// its limit.
NamedOutputs convert_sound_bank(ByteView header, ByteView body, const OutputLimits& limits = {});

}  // namespace tessavon::setup
