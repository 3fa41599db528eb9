// Binary VDF: what reads comes back byte for byte, and anything outside the format is refused.
#include "install/binary_vdf.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/error_message.h"

namespace tessavon::setup {
namespace {

using namespace testing_support;

Bytes bytes_of(std::string_view text) {
    return to_bytes(as_bytes(text));
}

using namespace std::string_view_literals;

TEST(BinaryVdf, ReadsEveryKindOfNodeAndWritesTheSameBytes) {
    // A map holding a string (non-ASCII), a negative integer, an empty map, and a repeated key.
    const Bytes file = bytes_of(
        "\x00shortcuts\x00\x00"
        "0\x00\x01"
        "AppName\x00G\xc3\xa9o\x00\x02"
        "appid\x00\xfe\xff\xff\xff"
        "\x00tags\x00\x08\x01"
        "AppName\x00twice\x00\x08\x08\x08"sv);
    const VdfMap top = parse_binary_vdf(file);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].key, "shortcuts");
    const VdfMap& entry = std::get<VdfMap>(std::get<VdfMap>(top[0].value).at(0).value);
    ASSERT_EQ(entry.size(), 4u);
    EXPECT_EQ(std::get<std::string>(entry[0].value), "G\xc3\xa9o");
    EXPECT_EQ(std::get<std::int32_t>(entry[1].value), -2);
    EXPECT_TRUE(std::get<VdfMap>(entry[2].value).empty());
    EXPECT_EQ(std::get<std::string>(entry[3].value), "twice");
    EXPECT_EQ(binary_vdf(top), file);
}

TEST(BinaryVdf, AnythingOutsideTheFormatIsUnreadable) {
    const std::string_view cases[] = {
        ""sv,                                                 // no end mark
        "\x00shortcuts\x00\x08"sv,                            // the top map never ends
        "\x08\x08"sv,                                         // bytes after the end
        "\x01key\x00value"sv,                                 // a string without its NUL
        "\x02key\x00\x01\x02\x03"sv,                          // an integer cut short
        "\x07key\x00\x01\x02\x03\x04\x05\x06\x07\x08\x08"sv,  // a 64-bit integer: not a shortcut file's
        "\x01key\x00\xff\xfe\x00\x08"sv,                      // a string that is not UTF-8
        "\x01key"sv,                                          // a key without its NUL
    };
    for (std::string_view bad : cases) {
        EXPECT_EQ(thrown_message<SetupError>([&] { parse_binary_vdf(bytes_of(bad)); }),
                  "Unreadable Steam shortcut file")
            << testing::PrintToString(std::string(bad));
    }
    std::string deep;
    for (int i = 0; i < 1000; ++i) deep += "\x00m\x00"sv;
    deep += std::string(1001, '\x08');
    EXPECT_EQ(thrown_message<SetupError>([&] { parse_binary_vdf(bytes_of(deep)); }), "Unreadable Steam shortcut file");
}

}  // namespace
}  // namespace tessavon::setup
