// The game's binary text tables to tab-separated text.
#pragma once

#include <cstdint>

#include "convert/output_limits.h"
#include "core/bytes.h"

namespace tessavon::setup {

// Each fails with OutputTooLarge as soon as its text would grow past `limit` bytes.
Bytes convert_speech_vocabulary(ByteView source, std::uint64_t limit = no_output_limit);
Bytes convert_motion_sounds(ByteView source, std::uint64_t limit = no_output_limit);
Bytes convert_inventory(ByteView source, std::uint64_t limit = no_output_limit);
Bytes convert_interactions(ByteView source, std::uint64_t limit = no_output_limit);

}  // namespace tessavon::setup
