// The quick JSON reader makes exactly the JSON library's values, and never accepts what the library refuses.
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"

namespace tessavon::setup {
namespace {

// Holds the quick reader against the JSON library's own parser, which library_parse sets to throw
// on malformed text and to refuse comments. Two entry points are tested: read_json_quickly, which
// may decline a text by returning an empty optional, and parse_json, which must always end as the
// library does. Fixed samples show which texts the quick reader takes or declines, and a damaged
// document supplies many more through expect_as_library. Results are compared by same_document,
// which walks both values in step and reports the first difference.
Json library_parse(std::string_view text) {
    return Json::parse(text.begin(), text.end(), nullptr, true, false);
}

// Equal values are not enough: the number types (unsigned, signed, floating) and the key order must match too.
::testing::AssertionResult same_document(const Json& ours, const Json& library) {
    // The library's == treats numbers of different kinds as equal, such as signed 1 and unsigned
    // 1, so the type has to be compared before any value.
    if (ours.type() != library.type())
        return ::testing::AssertionFailure() << ours.dump() << " has another type than " << library.dump();
    if (ours.is_object()) {
        // With equal sizes, the two iterators below advance together and other cannot run past the
        // library's last member.
        if (ours.size() != library.size()) return ::testing::AssertionFailure() << "sizes differ: " << ours.dump();
        auto other = library.begin();
        for (auto member = ours.begin(); member != ours.end(); ++member, ++other) {
            if (member.key() != other.key())
                return ::testing::AssertionFailure() << "key " << member.key() << " instead of " << other.key();
            ::testing::AssertionResult inner = same_document(member.value(), other.value());
            if (!inner) return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (ours.is_array()) {
        if (ours.size() != library.size()) return ::testing::AssertionFailure() << "sizes differ: " << ours.dump();
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ::testing::AssertionResult inner = same_document(ours[i], library[i]);
            if (!inner) return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (ours != library) return ::testing::AssertionFailure() << ours.dump() << " instead of " << library.dump();
    return ::testing::AssertionSuccess();
}

// What parse_json makes of the text beside what the library makes of it: the same document, or the same error.
void expect_as_library(const std::string& text) {
    std::string library_error;
    Json library;
    try {
        library = library_parse(text);
    } catch (const nlohmann::json::exception& error) {
        library_error = error.what();
    }
    try {
        const Json ours = parse_json(text);
        // If only the library refused the text, this fails and the comparison below is skipped,
        // since library is still null. If only parse_json refused it, the handler below compares
        // its message with an empty one and fails.
        EXPECT_EQ(library_error, "") << "accepted: " << ::testing::PrintToString(text);
        if (library_error.empty()) {
            EXPECT_TRUE(same_document(ours, library)) << ::testing::PrintToString(text);
        }
    } catch (const nlohmann::json::exception& error) {
        EXPECT_EQ(std::string(error.what()), library_error) << ::testing::PrintToString(text);
    }
}

TEST(QuickJsonReader, ReadsWhatTheLibraryReadsWithTheSameTypesAndOrder) {
    // The numbers sit at the edges of the integer types: 9999999999999999999 is above the signed
    // 64-bit maximum but fits unsigned, and -9223372036854775808 is the signed minimum. The raw
    // bytes spell the first and last characters of the UTF-8 lengths and the neighbours of the
    // surrogate range, such as U+D7FF and U+E000.
    const std::vector<std::string> documents = {
        "{}",
        "[]",
        " \t\r\n{ \"b\" : 1 , \"a\" : [ ] , \"c\" : { } } \n",
        "{\"z\": 1, \"a\": 2, \"m\": 3}",
        "{\"k\": 1, \"other\": 2, \"k\": [3]}",  // a repeated key keeps its first place and its last value
        "[0, -0, 7, -7, 9999999999999999999, -9223372036854775808, -9223372036854775807]",
        "[true, false, null, \"\", \"\\u0000\", [[[]]], [{}]]",
        "\"plain\"",
        "123",
        "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u20AC \\ud83d\\ude00 \\uFFFF\"",
        "{\"ü\": \"é€😀\", \"\xC2\x80\xDF\xBF\": "
        "\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"}",
        "{\"path\": \"media/movies/a.mp4\", \"archive\": \"/MOVIE/A.SD3\", \"member\": \"A.SD3\", \"bytes\": 1048576,"
        " \"sha256\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"}",
    };
    for (const std::string& text : documents) {
        const std::optional<Json> ours = read_json_quickly(text);
        // A matching result from parse_json would not show who read the text, so the quick reader
        // is asked directly.
        ASSERT_TRUE(ours.has_value()) << text;
        EXPECT_TRUE(same_document(*ours, library_parse(text))) << text;
    }
}

TEST(QuickJsonReader, LeavesMalformedTextAndRareFormsToTheLibrary) {
    // An empty result means only that the text was declined, not that it is wrong. The 19-digit
    // 9999999999999999999 is read above, while the 20-digit 18446744073709551615 is declined here
    // although it fits an unsigned 64-bit number. The explicit length 4 keeps the NUL after "[1]"
    // in the text.
    const std::vector<std::string> texts = {
        "",
        " ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a: 1}",
        "[1 2]",
        "01",
        "-",
        "1.",
        "1e",
        "+1",
        "tru",
        "nul",
        "True",
        "\"unterminated",
        "\"tab\tinside\"",
        "\"unit\x1F\"",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\ud800\\u0041\"",
        "\"\\udc00\"",
        "\"\xC3\x28\"",
        "\"\xC0\x80\"",
        "\"\xE0\x80\x80\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF5\x80\x80\x80\"",
        "\"\xE2\x82\"",
        "1 2",
        "{} x",
        "/* comment */ 1",
        std::string("[1]\0", 4),
        // well-formed, but read by the library itself
        "1.5",
        "1e3",
        "-0.0",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775809",
        "12345678901234567890",
        "\xEF\xBB\xBF{}",
        std::string(600, '[') + std::string(600, ']'),
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(read_json_quickly(text).has_value()) << ::testing::PrintToString(text);
        expect_as_library(text);
    }
}

// Every one-byte change and every cut of a document that uses each form the reader knows: parse_json either makes
// what the library makes or fails with the library's own message.
TEST(QuickJsonReader, EveryDamagedDocumentFailsAsTheLibraryFails) {
    const std::string document =
        "{\"a\": [0, -12, 345, true, false, null], \"s\": \"x\\n\\u00e9\\ud83d\\ude00\xC3\xA9\xE2\x82\xAC\", "
        "\"o\": {\"k\": {}, \"l\": []}}";
    // The NUL is appended as a character because a string built from a literal ends at its first
    // NUL.
    const std::string replacements = std::string("\"\\{}[],:-+.0e9 \t\nu") + '\x00' + "\x1F\x7F\x80\xC3\xFF";
    for (std::size_t at = 0; at <= document.size(); ++at) {
        expect_as_library(document.substr(0, at));
        // The last round only tests the uncut document. There is no byte left to drop or change,
        // and substr(at + 1) would throw std::out_of_range.
        if (at == document.size()) break;
        expect_as_library(document.substr(0, at) + document.substr(at + 1));
        for (char replacement : replacements) {
            std::string changed = document;
            changed[at] = replacement;
            expect_as_library(changed);
        }
    }
}

TEST(QuickJsonReader, ReadsTheDemoRecipeAsTheLibraryDoes) {
    const Bytes bytes = read_file(std::string(TESSAVON_DEMO_DIR) + "/recipe.json");
    const std::optional<Json> ours = read_json_quickly(as_text(bytes));
    // The recipe must stay within the forms the quick reader takes: a fraction such as 1.5 would
    // fail here even if parse_json still read it.
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(same_document(*ours, library_parse(as_text(bytes))));
}

}  // namespace
}  // namespace tessavon::setup
