// Strict UTF-8 / UTF-16 conversions of our own, so no input is ever replaced or dropped.
#include "core/text.h"

#include <cwctype>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Decodes one scalar value at `i`, advancing it; returns false on any ill-formed sequence.
bool decode_utf8(std::string_view text, std::size_t& i, char32_t& out) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        i += 1;
        return true;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // Lead bytes 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong
    // forms, and 0xF5 upwards would pass U+10FFFF; all of them fall through to the final else.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, value = b0 & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    // Callers keep `i` below the size, so the subtraction cannot wrap, and a sequence cut off by
    // the end of the text fails before any byte past it is read.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    // The lead byte alone does not settle validity: E0 80 80 decodes to 0, below the 0x800 minimum
    // for three bytes, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    // `out` and `i` change only on success, so a failed call leaves the caller at the start of the
    // bad sequence.
    out = value;
    i += length;
    return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    char32_t c;
    while (i < text.size()) {
        if (!decode_utf8(text, i, c)) return false;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    char32_t c;
    while (i < text.size()) {
        std::size_t start = i;
        if (decode_utf8(text, i, c)) {
            out.append(text.substr(start, i - start));
        } else {
            out.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 becomes two U+FFFD and then "A".
            i = start + 1;
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 needs bytes (four bytes make two units), so this
    // reservation is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    char32_t c;
    while (i < text.size()) {
        if (!decode_utf8(text, i, c)) throw SetupError("Invalid UTF-8 text");
        // Above U+FFFF the value is split into two ten-bit halves: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// The lead byte carries the high bits and each later byte six more: U+00E9 gives 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // Only a starting size: one unit can take up to three bytes, and the string grows when needed.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The bounds test comes first, so a high surrogate at the very end is refused without
            // reading past the text.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                throw SetupError("Invalid Windows path");
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is already used; left in place, the next turn would refuse it as
            // unpaired.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            throw SetupError("Invalid Windows path");
        }
        append_utf8(out, c);
    }
    return out;
}

namespace {

// Native paths are UTF-16 on Windows and bytes elsewhere, where they stand for UTF-16 text only when valid UTF-8.
// Templates, so that only the branch of this platform's native string type is compiled.
template <typename Native>
std::string native_to_utf8(const Native& native) {
    if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
        // The copy is needed because the native character type is distinct from char16_t even
        // where both have the same size.
        return utf16_to_utf8(std::u16string(native.begin(), native.end()));
    } else {
        if (!is_valid_utf8(native)) throw SetupError("Invalid Windows path");
        return native;
    }
}

// `text` is checked already.
template <typename Native>
Native native_of(std::string_view text) {
    if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
        std::u16string wide = utf8_to_utf16(text);
        return Native(wide.begin(), wide.end());
    } else {
        return Native(text);
    }
}

template <typename Native>
std::string native_in_message(const Native& native) {
    if constexpr (sizeof(typename Native::value_type) == 1) {
        return std::string(native);  // valid UTF-8 or not, the bytes are the name
    } else {
        std::u16string units(native.begin(), native.end());
        for (std::size_t i = 0; i < units.size(); ++i) {
            const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
            const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
            // A proper pair is stepped over whole, so its low half is not mistaken for a stray
            // one.
            if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                ++i;
            } else if (high || low) {
                units[i] = 0xFFFD;
            }
        }
        // With every stray surrogate replaced, the strict conversion has nothing left to refuse.
        return utf16_to_utf8(units);
    }
}

}  // namespace

std::string path_to_utf8(const std::filesystem::path& path) {
    return native_to_utf8(path.native());
}

std::string display_path(const std::filesystem::path& path) {
    // make_preferred changes the path in place, hence the copy.
    return path_to_utf8(std::filesystem::path(path).make_preferred());
}

std::string path_in_message(const std::filesystem::path& path) {
    return native_in_message(std::filesystem::path(path).make_preferred().native());
}

std::filesystem::path utf8_to_path(std::string_view text) {
    // The byte branch of native_of takes the text unchecked, so the check has to come first.
    if (!is_valid_utf8(text)) throw SetupError("Invalid UTF-8 text");
    return std::filesystem::path(native_of<std::filesystem::path::string_type>(text));
}

std::filesystem::path utf16_to_path(std::u16string_view text) {
    // The strict conversion to UTF-8 refuses unpaired surrogates on every platform, even where the
    // native text is UTF-16 and is then converted back.
    return std::filesystem::path(native_of<std::filesystem::path::string_type>(utf16_to_utf8(text)));
}

std::u16string lower_code_units(std::u16string_view text) {
    std::u16string out(text);
    // Each unit is mapped alone, so the length never changes; the mapping follows the current C
    // locale.
    for (char16_t& unit : out) unit = static_cast<char16_t>(std::towlower(static_cast<std::wint_t>(unit)));
    return out;
}

}  // namespace tessavon::setup
