// Whole-file reading and writing: contents, the size limit, created folders and every message.
#include "core/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/error.h"
#include "support/error_message.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

// Tests reading and writing whole files, and JSON on top of that, against a scratch folder that
// each fixture test gets anew. Contents must survive byte for byte. Failures come in two kinds
// that callers must tell apart: SetupError with a fixed message, and the standard library's
// filesystem or JSON exceptions, which pass through unchanged.
class FilesTest : public ::testing::Test {
protected:
    testing_support::ScratchFolder scratch_;
    // Must stay below scratch_: members are initialised in order of declaration, and this one
    // reads the other's path.
    fs::path folder_ = scratch_.path();
};

using testing_support::setup_error_message;

TEST_F(FilesTest, WrittenBytesReadBackExactly) {
    Bytes bytes;
    // 7 is odd, so i * 7 runs through all 256 byte values before repeating. The zero and line-end
    // bytes set next would expose text mode or handling as a C string.
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    bytes[10] = 0;
    bytes[11] = '\r';
    bytes[12] = '\n';
    write_file(folder_ / "data.bin", ByteView(bytes));
    EXPECT_EQ(read_file(folder_ / "data.bin"), bytes);

    write_file(folder_ / "empty.bin", ByteView());
    EXPECT_TRUE(fs::exists(folder_ / "empty.bin"));
    EXPECT_EQ(read_file(folder_ / "empty.bin"), Bytes());

    write_file(folder_ / "text.txt", std::string_view("line\nnext\r\n"));
    EXPECT_EQ(as_text(read_file(folder_ / "text.txt")), "line\nnext\r\n");
}

TEST_F(FilesTest, WriteFileCreatesMissingFoldersAndReplacesTheWholeFile) {
    fs::path path = folder_ / "a" / "b" / "c" / "file.txt";
    write_file(path, std::string_view("a long first content"));
    // The shorter text shows truncation; without it the file would read "shortg first content".
    write_file(path, std::string_view("short"));
    EXPECT_EQ(as_text(read_file(path)), "short");
    EXPECT_TRUE(fs::is_directory(folder_ / "a" / "b" / "c"));
}

TEST_F(FilesTest, WriteFileFailures) {
    fs::create_directories(folder_ / "a-folder");
    EXPECT_EQ(setup_error_message([&] { write_file(folder_ / "a-folder", std::string_view("x")); }),
              "Cannot write " + (folder_ / "a-folder").string());
    // The device that is always full: the open works, the write cannot finish. (Wine has it too; the message
    // names it with the system's separator.)
    EXPECT_EQ(setup_error_message([&] { write_file("/dev/full", std::string_view("x")); }),
              "Could not finish writing " + fs::path("/dev/full").make_preferred().string() +
                  ": No space left on device");

    // A plain file stands where a folder is needed, so creating the folders fails. That error
    // names the folder to be created, not the file to be written.
    write_file(folder_ / "plain-file", std::string_view("x"));
    try {
        write_file(folder_ / "plain-file" / "below" / "x.txt", std::string_view("x"));
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::not_a_directory) << error.what();
        EXPECT_EQ(error.path1(), folder_ / "plain-file" / "below");
    }
}

TEST_F(FilesTest, ReadFileFailures) {
    try {
        read_file(folder_ / "missing.bin");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
        EXPECT_EQ(error.path1(), folder_ / "missing.bin");
    }
    // Sparse, so the limit is checked without writing two gigabytes.
    fs::path huge = folder_ / "huge.bin";
    std::ofstream(huge).close();
    // One byte over the limit, 2147483649, must be refused on size alone.
    fs::resize_file(huge, max_file_read_bytes + 1);
    EXPECT_EQ(setup_error_message([&] { read_file(huge); }), "File exceeds the supported buffer size");
    EXPECT_EQ(max_file_read_bytes, 2147483648ULL);
}

TEST_F(FilesTest, ReadJsonFileParsesStrictly) {
    write_file(folder_ / "ok.json", std::string_view("{\"b\": 1, \"a\": [true, \"ü\"]}"));
    Json document = read_json_file(folder_ / "ok.json");
    // A sorted map would give "a" first.
    EXPECT_EQ(document.begin().key(), "b");  // the stored key order is kept
    EXPECT_EQ(document.at("a").at(1), "ü");

    // In turn: a comment, a trailing comma, no text at all, a byte that is not valid UTF-8, and a
    // second value after the first.
    const char* malformed[] = {"{\"a\": 1 // comment\n}", "{\"a\": 1,}", "", "{\"a\": \"\xFF\"}", "[1] [2]"};
    for (const char* text : malformed) {
        write_file(folder_ / "bad.json", std::string_view(text));
        EXPECT_THROW(read_json_file(folder_ / "bad.json"), nlohmann::json::parse_error) << text;
    }
}

TEST(JsonText, IndentTwoUnescapedUtf8AndOneLineFeed) {
    Json document = Json::object();
    document["z"] = "ü – 日本";
    document["a"] = Json::array({1, 2.5, nullptr});
    document["empty"] = Json::object();
    EXPECT_EQ(to_json_text(document),
              "{\n  \"z\": \"ü – 日本\",\n  \"a\": [\n    1,\n    2.5,\n    null\n  ],\n  \"empty\": {}\n}\n");
    // A bare value gets the closing line feed as well.
    EXPECT_EQ(to_json_text(Json("x")), "\"x\"\n");
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. Writing must fail, not
    // replace or drop the byte.
    EXPECT_THROW(to_json_text(Json("\xC3\x28")), nlohmann::json::type_error);
    EXPECT_EQ(parse_json("{\"k\": [1]}").at("k").at(0), 1);
    EXPECT_THROW(parse_json("/* no */ 1"), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace tessavon::setup
