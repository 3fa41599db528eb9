// Code page 932 game text to UTF-8, checked against Python's "cp932" codec, and the escaping of fields.
#include "convert/game_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "convert/source_mutations.h"
#include "core/text.h"
#include "forge/text_table_writer.h"

namespace tessavon::setup {
namespace {

using testing::setup_error_message;

std::string decode(std::string_view bytes) {
    return decode_game_text(as_bytes(bytes));
}

TEST(GameText, DecodesAsciiKatakanaKanjiAndTheExtensionRows) {
    EXPECT_EQ(decode("Key 12 ~"), "Key 12 ~");
    EXPECT_EQ(decode(forge::shift_jis_halfwidth_a + "\xDF"), "\uFF71\uFF9F");
    EXPECT_EQ(decode(forge::shift_jis_hiragana_a), "\u3042");
    // The second byte of "ソ" is 0x5C, which must not turn into a backslash.
    EXPECT_EQ(decode(forge::shift_jis_katakana_so + "\\"), "\u30BD\\");
    EXPECT_EQ(decode(forge::shift_jis_circled_one), "\u2460");
    EXPECT_EQ(decode(forge::shift_jis_ibm_kanji), "\u7E8A");
    EXPECT_EQ(decode("\xFA\x40"), "\u2170");
    EXPECT_EQ(decode("\xF0\x40\xF9\xFC"), "\uE000\uE757");  // the user-defined area
    EXPECT_EQ(decode("\x81\x40"), "\u3000");
}

TEST(GameText, StopsAtTheFirstNul) {
    EXPECT_EQ(decode(std::string("ab\0\x80\x81", 5)), "ab");
    EXPECT_EQ(decode(std::string("\0abc", 4)), "");
    EXPECT_EQ(decode(""), "");
    EXPECT_EQ(decode_game_text(ByteView()), "");
}

TEST(GameText, RefusesBytesThatAreNoCharacter) {
    const std::string cases[] = {
        "\x80",
        "\xA0",
        "\xFD",
        "\xFE",
        "\xFF",                        // single bytes on which vendors disagree
        "a\x82",                       // a lead byte at the end
        std::string("\x82\0\xA0", 3),  // a lead byte cut off by the NUL
        "\x81\x7F",
        "\x81\x39",
        "\x81\xFD",  // trail bytes outside the trail range
        "\x85\x40",
        "\xEB\x40",
        "\xFC\x4C",  // unmapped codes
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(setup_error_message([&] { decode(text); }), "Invalid Shift-JIS game text")
            << ::testing::PrintToString(text);
    }
}

// Python's verdict on every code: the code point of a one-character decoding, or -1.
std::map<int, long> python_cp932_decodings() {
    // A folder of its own, so runs in parallel never share the files.
    std::filesystem::path dir = std::filesystem::path(TESSAVON_BINARY_DIR) / "test_scratch" /
                                ("cp932_oracle_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::filesystem::path script = dir / "oracle.py";
    std::filesystem::path output = dir / "decodings.txt";
    std::ofstream(script) << R"(import sys
out = []
def verdict(code):
    try:
        text = code.decode("cp932")
    except UnicodeDecodeError:
        return -1
    return ord(text) if len(text) == 1 else -1
for b in range(256):
    out.append("%d %d" % (b, verdict(bytes([b]))))
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
    for trail in range(256):
        out.append("%d %d" % (lead * 256 + trail, verdict(bytes([lead, trail]))))
open(sys.argv[1], "w").write("\n".join(out) + "\n")
)";
    std::string command = "python3 \"" + script.string() + "\" \"" + output.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<int, long> verdicts;
    std::ifstream in(output);
    int code;
    long value;
    while (in >> code >> value) verdicts[code] = value;
    in.close();
    std::filesystem::remove_all(dir);
    return verdicts;
}

long our_verdict(std::string_view bytes) {
    try {
        std::u16string text = utf8_to_utf16(decode(bytes));
        return text.size() == 1 ? static_cast<long>(text[0]) : -1;
    } catch (const SetupError&) {
        return -1;
    }
}

TEST(GameText, AgreesWithPythonsCp932CodecOnEveryCode) {
    std::map<int, long> python = python_cp932_decodings();
    ASSERT_EQ(python.size(), 256u + 60u * 256u);
    std::vector<int> single_disagreements;
    int double_byte_codes = 0;
    for (const auto& [code, expected] : python) {
        if (code == 0) continue;  // NUL ends the text before it is decoded
        if (code < 256) {
            std::string bytes(1, static_cast<char>(code));
            if (our_verdict(bytes) != expected) single_disagreements.push_back(code);
            continue;
        }
        std::string bytes = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        if ((code & 0xFF) == 0) continue;  // a lead byte and a NUL: covered by RefusesBytesThatAreNoCharacter
        EXPECT_EQ(our_verdict(bytes), expected) << "code 0x" << std::hex << code;
        if (expected >= 0) ++double_byte_codes;
    }
    // We reject exactly the single bytes that Python maps to vendor characters of its own.
    EXPECT_EQ(single_disagreements, (std::vector<int>{0x80, 0xA0, 0xFD, 0xFE, 0xFF}));
    EXPECT_EQ(python.at(0x80), 0x80);
    EXPECT_EQ(python.at(0xA0), 0xF8F0);
    EXPECT_EQ(python.at(0xFF), 0xF8F3);
    EXPECT_GT(double_byte_codes, 9000);
}

TEST(EscapeText, EscapesBackslashTabLineFeedAndCarriageReturnOnly) {
    EXPECT_EQ(escape_text("a\\b\tc\nd\re"), "a\\\\b\\tc\\nd\\re");
    EXPECT_EQ(escape_text("\\t"), "\\\\t");
    EXPECT_EQ(escape_text("\u30BD \"quoted\" \x01"), "\u30BD \"quoted\" \x01");
    EXPECT_EQ(escape_text(""), "");
}

TEST(GameText, MutatedTextEitherDecodesOrFailsCleanly) {
    std::string text = "Item " + forge::shift_jis_katakana_so + forge::shift_jis_circled_one +
                       forge::shift_jis_halfwidth_a + forge::shift_jis_ibm_kanji + "\xF0\x40";
    Bytes valid(text.begin(), text.end());
    testing::expect_only_setup_errors(valid, [](ByteView s) { decode_game_text(s); }, 31, 400, {{0, valid.size()}});
}

}  // namespace
}  // namespace tessavon::setup
