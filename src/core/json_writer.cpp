// A fast writer of JSON in the layout of the JSON library's indented serialisation: one pass, into one buffer.
#include "core/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace tessavon::setup {
namespace {

// Each level adds 2 to the indent, so object and array compare indent / 2 with this. It bounds the
// recursion.
constexpr int max_depth = 512;
// A list this long (a manifest's records) is written in pieces on several threads, then joined.
constexpr std::size_t items_per_piece = 4096;

// The length of the well-formed UTF-8 sequence (RFC 3629) at `p`, or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    // Reads p[i] without a check of its own, so the test of `left` has to come first in each
    // condition below.
    auto in = [&](std::size_t i, unsigned char low, unsigned char high) { return p[i] >= low && p[i] <= high; };
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && in(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        return left >= 3 && in(1, low, high) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        return left >= 4 && in(1, low, high) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Walks the document recursively and appends to one string. False from any level passes straight
// up and leaves a partial text in that string, which the caller must throw away.
class Writer {
public:
    // `may_split` is false for the writers that run on the threads of items_in_pieces, so a long
    // list inside a piece starts no further threads.
    explicit Writer(std::string& out, bool may_split = true) : out_(out), may_split_(may_split) {}

    // `indent` is that of the line the value stands on. The caller has already written those
    // spaces; object and array need the number for their closing bracket.
    bool value(const Json& value, int indent) {
        switch (value.type()) {
            case Json::value_t::object:
                return object(value, indent);
            case Json::value_t::array:
                return array(value, indent);
            case Json::value_t::string:
                return string(value.get_ref<const Json::string_t&>());
            case Json::value_t::boolean:
                out_ += value.get<bool>() ? "true" : "false";
                return true;
            case Json::value_t::null:
                out_ += "null";
                return true;
            case Json::value_t::number_unsigned:
                return number(value.get<std::uint64_t>());
            case Json::value_t::number_integer:
                return number(value.get<std::int64_t>());
            case Json::value_t::number_float:
                // The library's own shortest form, which does not depend on where the number stands.
                out_ += value.dump();
                return true;
            default:
                return false;
        }
    }

private:
    template <typename Number>
    bool number(Number number) {
        // Enough for any 64-bit integer: the longest, such as -9223372036854775808, take 20
        // characters.
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
        if (error != std::errc()) return false;
        out_.append(digits, end);
        return true;
    }

    bool object(const Json& value, int indent) {
        // Tested before the depth, so an empty container is written at whatever level it stands.
        if (value.empty()) {
            out_ += "{}";
            return true;
        }
        if (indent / 2 >= max_depth) return false;
        out_ += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) out_ += ",\n";
            first = false;
            out_.append(static_cast<std::size_t>(indent + 2), ' ');
            if (!string(key)) return false;
            out_ += ": ";
            // `this->` is needed because the parameter `value` hides the method.
            if (!this->value(member, indent + 2)) return false;
        }
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent), ' ');
        out_ += '}';
        return true;
    }

    bool array(const Json& value, int indent) {
        if (value.empty()) {
            out_ += "[]";
            return true;
        }
        if (indent / 2 >= max_depth) return false;
        out_ += "[\n";
        const Json::array_t& items = value.get_ref<const Json::array_t&>();
        if (!items_in_pieces(items, indent + 2)) return false;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent), ' ');
        out_ += ']';
        return true;
    }

    // Items `first` to `last` of a list, each on its own line at `indent`, the first one without the comma before it.
    bool items(const Json::array_t& items, std::size_t first, std::size_t last, int indent) {
        for (std::size_t i = first; i < last; ++i) {
            // `i` counts in the whole list, not in the range. A piece that starts mid-list
            // therefore begins with the comma for the item before it, and the pieces join with
            // nothing between them.
            if (i != 0) out_ += ",\n";
            out_.append(static_cast<std::size_t>(indent), ' ');
            if (!value(items[i], indent)) return false;
        }
        return true;
    }

    bool items_in_pieces(const Json::array_t& list, int indent) {
        // With at least two processors, 10000 items give 10000 / 4096 = 2 pieces, of 5000 items
        // each. Below 8192 items the list is written here, on the calling thread.
        const std::size_t pieces =
            may_split_ ? std::min<std::size_t>(platform::logical_processors(), list.size() / items_per_piece) : 1;
        if (pieces < 2) return items(list, 0, list.size(), indent);
        std::vector<std::string> texts(pieces);
        // char rather than bool: vector<bool> packs its flags into shared bytes, and threads
        // setting neighbouring ones would race.
        std::vector<char> written(pieces, 0);
        {
            // The block around this vector matters: at its end the jthread destructors join, so
            // `texts` and `written` are complete before they are read below.
            std::vector<std::jthread> threads;
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                threads.emplace_back([&, piece] {
                    // Each thread writes to its own string and flag and only reads the list, so no
                    // lock is needed.
                    Writer writer(texts[piece], false);
                    written[piece] =
                        writer.items(list, list.size() * piece / pieces, list.size() * (piece + 1) / pieces, indent);
                });
            }
        }
        std::size_t length = 0;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            // One failed piece fails the list, and this is known before any piece is added to
            // `out_`.
            if (!written[piece]) return false;
            length += texts[piece].size();
        }
        out_.reserve(out_.size() + length + 64);
        for (const std::string& text : texts) out_ += text;
        return true;
    }

    // As the library escapes with non-ASCII kept: the quotation mark, the backslash and the control characters.
    bool string(const std::string& text) {
        out_ += '"';
        // Viewed as unsigned so that bytes from 0x80 up compare as such even where char is signed.
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        const auto* run = p;
        while (p != end) {
            const unsigned char c = *p;
            if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
                ++p;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t length = utf8_sequence(p, end);
                if (length == 0) return false;
                // A checked sequence stays in the run and is copied unchanged.
                p += length;
                continue;
            }
            // The run before the character goes out first, then its escape; the next run starts
            // behind it.
            out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            escape(c);
            run = ++p;
        }
        // What remains after the last escape, or the whole text when nothing needed one.
        out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        out_ += '"';
        return true;
    }

    void escape(unsigned char c) {
        switch (c) {
            case '\b':
                out_ += "\\b";
                return;
            case '\t':
                out_ += "\\t";
                return;
            case '\n':
                out_ += "\\n";
                return;
            case '\f':
                out_ += "\\f";
                return;
            case '\r':
                out_ += "\\r";
                return;
            case '"':
                out_ += "\\\"";
                return;
            case '\\':
                out_ += "\\\\";
                return;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
            }
        }
    }

    // Not owned: the string must outlive the Writer.
    std::string& out_;
    const bool may_split_;
};

}  // namespace

std::optional<std::string> write_json_quickly(const Json& document) {
    std::string text;
    Writer writer(text);
    // The outermost value starts at indent 0. On failure the partial text is dropped with `text`.
    if (!writer.value(document, 0)) return std::nullopt;
    return text;
}

}  // namespace tessavon::setup
