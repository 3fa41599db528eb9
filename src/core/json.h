// The JSON document type and the one serialiser every JSON file of the system goes through.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tessavon::setup {

using Json = nlohmann::ordered_json;

// Indent 2, non-ASCII written as UTF-8, invalid UTF-8 an error, one final line feed.
std::string to_json_text(const Json& document);

// Strict parse of UTF-8 JSON text (no comments); errors are the JSON library's own.
Json parse_json(std::string_view text);

}  // namespace tessavon::setup
