// Music sequences (".sq" with their bank) to a sequence table and samples.
#pragma once

#include "convert/named_outputs.h"
#include "convert/output_limits.h"
#include "core/bytes.h"

namespace tessavon::setup {

// `variant` is 1 for "music-pcm-v1" and 2 for "music-sequence-v2". Every output, or with bounded `limits` only
// those it wants, each within its limit.
NamedOutputs convert_music(ByteView sequence, ByteView header, ByteView body, int variant,
                           const OutputLimits& limits = {});

}  // namespace tessavon::setup
