// The quick JSON reader and writer against the JSON library: whatever the quick reader accepts, the library reads as
// the same value with the same number types and key order, and whatever the quick writer writes is the library's own
// text; where the library refuses a text or a value, the quick ones refuse it too.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_reader.h"
#include "core/json_writer.h"
#include "fuzz_input.h"

namespace {

using tessavon::setup::Json;

// Equal as the library compares, and of the same types throughout (the library finds 1 and 1.0 equal).
bool same_value(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !same_value(i.value(), j.value())) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_value(a[i], b[i])) return false;
        }
        return true;
    }
    return a == b;
}

// The library's layout of every file setup writes, or nothing where it refuses the value.
std::optional<std::string> library_text(const Json& value) {
    try {
        return value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void check_writer(const Json& value) {
    const std::optional<std::string> quick = tessavon::setup::write_json_quickly(value);
    if (!quick) return;
    const std::optional<std::string> expected = library_text(value);
    if (!expected || *quick != *expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tessavon::setup::fuzz::max_input) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Json> library;
    try {
        library = Json::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception&) {
    }
    if (const std::optional<Json> quick = tessavon::setup::read_json_quickly(text)) {
        if (!library || !same_value(*quick, *library)) std::abort();
    }
    if (library) check_writer(*library);
    // Text that may not be UTF-8, as a value a caller could build: the writer must refuse what the library refuses.
    check_writer(Json(std::string(text)));
    check_writer(Json::object({{std::string(text), 1}}));
    return 0;
}
