// JSON serialisation shared by reports, manifests, recipes and movie metadata.
#include "core/json.h"

#include "core/json_reader.h"
#include "core/json_writer.h"

namespace tessavon::setup {

std::string to_json_text(const Json& document) {
    std::optional<std::string> quick = write_json_quickly(document);
    // Invalid UTF-8, or a form the quick writer leaves alone: the library writes it and words any error.
    std::string text =
        quick ? std::move(*quick) : document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    text.push_back('\n');
    return text;
}

Json parse_json(std::string_view text) {
    if (std::optional<Json> document = read_json_quickly(text)) return std::move(*document);
    // Malformed text, or a form the quick reader leaves alone: the library reads it and words any error.
    return Json::parse(text.begin(), text.end(), nullptr, true, false);
}

}  // namespace tessavon::setup
