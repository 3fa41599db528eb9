// A fast reader of well-formed JSON text into the JSON library's values, for the large documents (the recipe, the
// data manifest) that setup reads on every run.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"

namespace tessavon::setup {

// The document the JSON library's strict parser makes of `text`, the same value with the same number types and
// key order; nothing when the text is not JSON, or is JSON this reader leaves to the library (a byte order mark,
// numbers beyond 64 bits or of extreme exponents, nesting deeper than 512 levels), so that the library then
// reads it and reports any error with its own message.
std::optional<Json> read_json_quickly(std::string_view text);

}  // namespace tessavon::setup
