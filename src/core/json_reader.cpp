// A fast reader of well-formed JSON: one pass over the text, each container built once at its final size.
//
// It accepts exactly what the JSON library's strict parser accepts in the forms it reads, and gives up on anything
// else, so that every error is still found and worded by the library. It never needs to be right about an error,
// only never to accept one.
#include "core/json_reader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"

namespace tessavon::setup {
namespace {

// Nesting deeper than this is left to the library, whose parser needs no call stack for it.
constexpr int max_depth = 512;

// A plain range test, so the result doesn't depend on the locale, and a negative char is simply no
// digit.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value 0 to 15 of a hex digit in either case, or -1, which hex4 takes as the sign to give up.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cast matters where char is signed: there a byte such as 0x80 would be negative and fail the
// comparison.
bool in_range(const char* p, unsigned char low, unsigned char high) {
    const auto c = static_cast<unsigned char>(*p);
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence (RFC 3629) of two to four bytes at `p`, or 0.
std::size_t utf8_sequence(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    // The caller has made sure of the byte at `p` only, so each branch tests `left` before it
    // looks at the bytes that follow.
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && in_range(p + 1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        return left >= 3 && in_range(p + 1, low, high) && in_range(p + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        return left >= 4 && in_range(p + 1, low, high) && in_range(p + 2, 0x80, 0xBF) && in_range(p + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    // Stray continuation bytes land here, as do 0xC0 and 0xC1, which could only start overlong
    // forms, and 0xF5 and above.
    return 0;
}

// A recursive descent parser with one cursor. Each parsing method starts at the first character of
// its piece and, on success, leaves the cursor just behind it. After false, neither the cursor nor
// the stacks are put back, so the Reader can't be used again.
class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool document(Json& out) {
        skip_space();
        if (!value(out, 0)) return false;
        skip_space();
        // Text left over means failure: in "1 2" the value ends after the 1 and the cursor stops
        // at the 2.
        return p_ == end_;
    }

private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool next_is(char c) const { return p_ != end_ && *p_ == c; }

    // `depth` is the number of containers open around this value. Scalars ignore it; object and
    // array check it before they recurse.
    bool value(Json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(out, depth);
            case '[':
                return array(out, depth);
            case '"': {
                std::string text;
                if (!string(text)) return false;
                out = Json(std::move(text));
                return true;
            }
            case 't':
                return literal("true", Json(true), out);
            case 'f':
                return literal("false", Json(false), out);
            case 'n':
                return literal("null", Json(nullptr), out);
            default:
                return number(out);
        }
    }

    bool literal(std::string_view word, Json value, Json& out) {
        // The length is tested first so that the comparison stays within the text. What follows
        // the word is the caller's concern: in "truex" the x is neither a separator nor the end,
        // and fails there.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        out = std::move(value);
        return true;
    }

    // Integers of up to 19 digits; fractions, exponents and longer integers (which the library may turn into
    // floating-point values) are left to it.
    bool number(Json& out) {
        const bool negative = next_is('-');
        if (negative) ++p_;
        const char* digits = p_;
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // fails on the 1.
        if (next_is('0')) {
            ++p_;
        } else {
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        const std::size_t count = static_cast<std::size_t>(p_ - digits);
        // A count of 0 is a lone minus sign or a character that starts no value. Nineteen digits
        // are at most 9999999999999999999, below 2^64 (18446744073709551616), so the sum below
        // can't overflow.
        if (count == 0 || count > 19) return false;
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
        std::uint64_t magnitude = 0;
        for (const char* d = digits; d != p_; ++d) magnitude = magnitude * 10 + static_cast<std::uint64_t>(*d - '0');
        if (!negative) {
            // Numbers without a sign are stored as unsigned and negative ones as signed, so the
            // type tells them apart. "-0" becomes a signed 0.
            out = Json(magnitude);
            return true;
        }
        constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
        if (magnitude > most_negative) return false;
        // 2^63 has no positive int64_t counterpart to negate, so -9223372036854775808 is given
        // directly. One further down, -9223372036854775809, was refused above.
        out = Json(magnitude == most_negative ? INT64_MIN : -static_cast<std::int64_t>(magnitude));
        return true;
    }

    // Reads exactly four digits, most significant first: "00e9" gives 14 * 16 + 9 = 233.
    bool hex4(std::uint32_t& value) {
        if (end_ - p_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(*p_++);
            if (digit < 0) return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // After the backslash.
    bool escape(std::string& out) {
        if (p_ == end_) return false;
        const char c = *p_++;
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out.push_back(c);
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        // A low surrogate is valid only as the second half of a pair, which the branch below
        // consumes.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        return true;
    }

    // At the opening quote.
    bool string(std::string& out) {
        ++p_;
        // `run` marks the start of the bytes not copied yet. Plain text is appended in one go, at
        // an escape or at the closing quote.
        const char* run = p_;
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20) return false;
            if (c == '\\') {
                out.append(run, p_);
                ++p_;
                if (!escape(out)) return false;
                run = p_;
            } else if (c < 0x80) {
                ++p_;
            } else {
                // The sequence is only checked here; its bytes stay in the run and are copied with
                // it.
                const std::size_t length = utf8_sequence(p_, end_);
                if (length == 0) return false;
                p_ += length;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool object(Json& out, int depth) {
        // The outermost container has depth 0, so 512 levels pass and the 513th is refused.
        if (depth >= max_depth) return false;
        ++p_;
        skip_space();
        // Members collect on the shared stack from here up. A nested object puts its own above
        // them and takes them off before it returns, so this object's members stay together.
        const std::size_t first = members_.size();
        if (next_is('}')) {
            ++p_;
            out = Json::object();
            return true;
        }
        while (true) {
            // Also refuses a comma before the closing brace, since a key has to follow each comma.
            if (!next_is('"')) return false;
            std::string key;
            if (!string(key)) return false;
            skip_space();
            if (!next_is(':')) return false;
            ++p_;
            skip_space();
            // Parsed into a local because nested objects may grow `members_` meanwhile, which
            // would invalidate a reference into it.
            Json member;
            if (!value(member, depth + 1)) return false;
            add_member(first, std::move(key), std::move(member));
            skip_space();
            if (next_is(',')) {
                ++p_;
                skip_space();
                continue;
            }
            if (!next_is('}')) return false;
            ++p_;
            break;
        }
        out = Json(Json::value_t::object);
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(members_.size() - first);
        // emplace_back looks for no duplicates; add_member has already left each key once.
        for (std::size_t i = first; i < members_.size(); ++i)
            members.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
        // Takes this object's emptied entries off, so the enclosing object's members are on top
        // again. The vector keeps its capacity for later objects.
        members_.resize(first);
        return true;
    }

    // As the library does: a repeated key keeps its first place and takes the last value.
    void add_member(std::size_t first, std::string key, Json member) {
        // The search starts at `first` so that an equal key of an enclosing object isn't touched.
        // {"a":1,"b":2,"a":3} ends as a = 3, b = 2. Each new key is compared with all earlier ones
        // of its object.
        for (std::size_t i = first; i < members_.size(); ++i) {
            if (members_[i].first == key) {
                members_[i].second = std::move(member);
                return;
            }
        }
        members_.emplace_back(std::move(key), std::move(member));
    }

    bool array(Json& out, int depth) {
        if (depth >= max_depth) return false;
        ++p_;
        skip_space();
        // Works as in object, on a stack of its own: the items from `first` up are this array's,
        // and inner arrays have removed theirs by the time they return.
        const std::size_t first = items_.size();
        if (next_is(']')) {
            ++p_;
            out = Json::array();
            return true;
        }
        while (true) {
            Json item;
            // After a comma this must find a value, so "[1,]" fails at the bracket.
            if (!value(item, depth + 1)) return false;
            items_.push_back(std::move(item));
            skip_space();
            if (next_is(',')) {
                ++p_;
                skip_space();
                continue;
            }
            if (!next_is(']')) return false;
            ++p_;
            break;
        }
        out = Json(Json::value_t::array);
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(items_.size() - first);
        for (std::size_t i = first; i < items_.size(); ++i) items.push_back(std::move(items_[i]));
        items_.resize(first);
        return true;
    }

    // The next unread character. Both pointers look into the caller's text, which must outlive the
    // Reader.
    const char* p_;
    const char* end_;
    // The members and items of the containers still open, innermost last.
    std::vector<std::pair<std::string, Json>> members_;
    std::vector<Json> items_;
};

}  // namespace

std::optional<Json> read_json_quickly(std::string_view text) {
    Json document;
    Reader reader(text);
    // A half-built document is dropped here. The JSON text "null" is a success: it gives an
    // optional that holds a null value, not an empty one.
    if (!reader.document(document)) return std::nullopt;
    return document;
}

}  // namespace tessavon::setup
