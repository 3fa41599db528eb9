// The dispatcher for every kind that turns one archive member into one file.
#pragma once

#include <string_view>

#include "core/bytes.h"
#include "core/json.h"

namespace tessavon::setup {

// Fails with "Unsupported native conversion: " + kind for a kind it does not know.
Bytes convert_member(std::string_view kind, ByteView source, const Json& asset);

}  // namespace tessavon::setup
