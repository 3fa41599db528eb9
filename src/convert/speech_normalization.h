// The speech projection tables read out of the boot executable.
#pragma once

#include "core/bytes.h"

namespace tessavon::setup {

Bytes convert_speech_normalization(ByteView executable);

}  // namespace tessavon::setup
