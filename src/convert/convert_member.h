// The dispatcher for every kind that turns one archive member into one file.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/output_limits.h"

#include "core/bytes.h"
#include "core/json.h"

namespace tessavon::setup {

// Fails with "Unsupported native conversion: " + kind for a kind it does not know, and with OutputTooLarge as soon as
// the output would grow past `limit` bytes.
Bytes convert_member(std::string_view kind, ByteView source, const Json& asset, std::uint64_t limit = no_output_limit);

}  // namespace tessavon::setup
