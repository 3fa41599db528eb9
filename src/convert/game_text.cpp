// Decoding of the game's code page 932 text into UTF-8, and the escaping of text-table fields.
#include "convert/game_text.h"

#include <cstring>

#include "convert/shift_jis_table.h"
#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {

// Turns the game's NUL-ended code page 932 bytes into UTF-8, and escapes text so that it fits in
// one field of a tab-separated row. Callers that need both must decode first: in UTF-8 a backslash
// byte is only ever a backslash, while in Shift-JIS 0x5C can also be the trail byte of a
// double-byte code, which escaping would split.
std::string decode_game_text(ByteView view) {
    const auto* nul =
        view.empty() ? nullptr : static_cast<const std::uint8_t*>(std::memchr(view.data(), 0, view.size()));
    ByteView text = subview(view, 0, nul ? static_cast<std::uint64_t>(nul - view.data()) : view.size());
    std::string out;
    // A first guess, not a bound: a double-byte code grows from two bytes to at most three, but a
    // single half-width katakana byte also takes three.
    out.reserve(text.size() * 3 / 2);
    for (std::uint64_t i = 0; i < text.size();) {
        std::uint8_t byte = read_u8(text, i);
        std::uint16_t unit;
        if (is_shift_jis_lead_byte(byte)) {
            require(i + 1 < text.size(), "Invalid Shift-JIS game text");
            unit = shift_jis_double_byte_unit(byte, read_u8(text, i + 1));
            i += 2;
        } else {
            unit = shift_jis_single_byte[byte];
            i += 1;
        }
        require(unit != shift_jis_no_character, "Invalid Shift-JIS game text");
        append_utf8(out, unit);
    }
    return out;
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace tessavon::setup
