// A fast writer of JSON documents in the one layout every JSON file of the system has.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace tessavon::setup {

// The JSON library's serialisation of `document` with an indent of 2 spaces and non-ASCII written as UTF-8, byte
// for byte (no final line feed); nothing when a text in it is not valid UTF-8 or it holds what this writer leaves
// to the library (binary values, nesting deeper than 512 levels), so that the library writes it and words any error.
std::optional<std::string> write_json_quickly(const Json& document);

}  // namespace tessavon::setup
