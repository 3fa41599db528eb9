// Voice banks to one WAV file per voice line.
#pragma once

#include <string>

#include "convert/named_outputs.h"
#include "convert/output_limits.h"
#include "core/bytes.h"

namespace tessavon::setup {

// `stream` is the disc file named by the asset's "stream_source", or an empty view. Every line, or with bounded
// `limits` only those it wants, each within its limit.
NamedOutputs convert_voice_bank(ByteView bank, ByteView stream, const OutputLimits& limits = {});

// The WAV file `name` ("<id>.wav") of a converted bank; a bank that lacks that line (a damaged or skipped entry)
// fails with "Missing voice line: " + name.
const Bytes& voice_line(const NamedOutputs& outputs, const std::string& name);

}  // namespace tessavon::setup
