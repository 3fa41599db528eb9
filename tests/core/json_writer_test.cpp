// The quick JSON writer writes exactly the JSON library's indented text, and leaves every failure to the library.
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/json.h"

namespace tessavon::setup {
namespace {

using namespace std::string_view_literals;

std::string library_text(const Json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
}

// to_json_text beside the library: the same bytes, or the same error.
void expect_as_library(const Json& document) {
    std::string library_error;
    std::string library;
    try {
        library = library_text(document);
    } catch (const nlohmann::json::exception& error) {
        library_error = error.what();
    }
    try {
        EXPECT_EQ(to_json_text(document), library);
        EXPECT_EQ(library_error, "");
    } catch (const nlohmann::json::exception& error) {
        EXPECT_EQ(std::string(error.what()), library_error);
    }
}

// Random documents of every kind of value, with texts drawn from the bytes that escaping and UTF-8 checking treat
// differently, some of them not valid UTF-8.
class DocumentMaker {
public:
    Json document() {
        Json document = Json::object();
        for (std::size_t i = 1 + pick(5); i > 0; --i) document[text()] = value(1);
        return document;
    }

    Json value(int depth) {
        switch (pick(depth > 3 ? 6 : 8)) {
            case 0:
                return Json(nullptr);
            case 1:
                return Json(pick(2) == 0);
            case 2:
                return Json(random_());
            case 3:
                return Json(-static_cast<std::int64_t>(random_() >> pick(64)));
            case 4:
                return Json(static_cast<double>(random_() % 100000) / static_cast<double>(1 + pick(1000)));
            case 5:
                return Json(text());
            case 6: {
                Json array = Json::array();
                for (std::size_t i = pick(4); i > 0; --i) array.push_back(value(depth + 1));
                return array;
            }
            default: {
                Json object = Json::object();
                for (std::size_t i = pick(4); i > 0; --i) object[text()] = value(depth + 1);
                return object;
            }
        }
    }

private:
    std::size_t pick(std::size_t count) { return static_cast<std::size_t>(random_() % count); }

    std::string text() {
        // The first 19 are valid UTF-8, the rest are not.
        static constexpr std::array pieces = {"a"sv,
                                              "Z"sv,
                                              " "sv,
                                              "/"sv,
                                              "\""sv,
                                              "\\"sv,
                                              "\b"sv,
                                              "\f"sv,
                                              "\n"sv,
                                              "\r"sv,
                                              "\t"sv,
                                              "\0"sv,
                                              "\x01"sv,
                                              "\x1F"sv,
                                              "\x7F"sv,
                                              "\xC3\xA9"sv,
                                              "\xE2\x82\xAC"sv,
                                              "\xF0\x9F\x98\x80"sv,
                                              "\xED\x9F\xBF"sv,
                                              "\xC3"sv,
                                              "\xC0\xAF"sv,
                                              "\xED\xA0\x80"sv,
                                              "\xF4\x90\x80\x80"sv,
                                              "\xFF"sv};
        std::string text;
        for (std::size_t i = pick(6); i > 0; --i) {
            // Mostly valid text, so that most documents are written rather than refused.
            const std::size_t piece = pick(pieces.size() * 4);
            text += pieces[piece < pieces.size() ? piece : piece % 19];
        }
        return text;
    }

    std::mt19937_64 random_{20270102};
};

TEST(QuickJsonWriter, WritesTheLibrarysBytesForEveryKindOfValue) {
    const std::vector<Json> documents = {
        Json::object(),
        Json::array(),
        Json::parse(R"({"a": {}, "b": [], "c": [{}, [], [[1]]], "d": {"e": {"f": null}}})"),
        Json::parse(R"([0, 1, -1, 18446744073709551615, -9223372036854775808, 1.5, 0.1, 1e300, -0.0, true, false])"),
        Json("plain"),
        Json(std::string("\"\\/\b\f\n\r\t\x01\x1F\x7F\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") + std::string(1, '\0')),
        Json::parse(R"({"z": 1, "a": 2, "é": "€"})"),
    };
    for (const Json& document : documents) {
        EXPECT_TRUE(write_json_quickly(document).has_value()) << document.dump();
        expect_as_library(document);
    }
}

TEST(QuickJsonWriter, LeavesInvalidTextAndRareFormsToTheLibrary) {
    Json deep = Json::array();
    for (int i = 0; i < 600; ++i) deep = Json::array({deep});
    const std::vector<Json> documents = {
        Json("\xC3\x28"),
        Json::object({{"\xFF", 1}}),
        Json::array({"ok", Json::object({{"k", "\xED\xA0\x80"}})}),
        Json::binary({1, 2, 3}),
        deep,
    };
    for (const Json& document : documents) {
        EXPECT_FALSE(write_json_quickly(document).has_value());
        expect_as_library(document);
    }
}

TEST(QuickJsonWriter, WritesRandomDocumentsAsTheLibraryDoes) {
    DocumentMaker maker;
    int written = 0;
    for (int i = 0; i < 3000; ++i) {
        const Json document = maker.document();
        written += write_json_quickly(document).has_value() ? 1 : 0;
        expect_as_library(document);
    }
    // Both ways are taken often: most documents are written here, the others by the library.
    EXPECT_GT(written, 1000);
    EXPECT_LT(written, 2900);
}

// A manifest's list of records is long enough to be written in pieces: the pieces join into the library's bytes,
// and one bad text in the last piece still leaves the whole document to the library.
TEST(QuickJsonWriter, WritesALongListInPiecesAsTheLibraryDoes) {
    Json records = Json::array();
    for (int i = 0; i < 40000; ++i) {
        records.push_back(
            Json::object({{"path", "voice/b" + std::to_string(i % 97) + "/é" + std::to_string(i) + ".wav"},
                          {"bytes", i * 37},
                          {"sha256", std::string(64, "0123456789abcdef"[i % 16])},
                          {"kind", Json::array({i, "a\"b", Json::object()})}}));
    }
    Json document = Json::object({{"format", 1}, {"assets", records}, {"deferred", Json::array()}});
    expect_as_library(document);
    EXPECT_TRUE(write_json_quickly(document).has_value());
    expect_as_library(records);

    document["assets"].back()["path"] = "\xC3\x28";
    EXPECT_FALSE(write_json_quickly(document).has_value());
    expect_as_library(document);
}

}  // namespace
}  // namespace tessavon::setup
