// The game font to an atlas picture and a glyph table.
#pragma once

#include "convert/named_outputs.h"
#include "core/bytes.h"

namespace tessavon::setup {

// {"atlas.bmp", "font.tsv"}
NamedOutputs convert_font(ByteView source);

}  // namespace tessavon::setup
