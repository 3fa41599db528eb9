// Version 4 GUIDs from getrandom(2).
#include "platform/guid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "core/error.h"

namespace tessavon::setup::platform {

// Draws 16 random bytes from the kernel, stamps the version and variant bits and prints them as
// uppercase hex in braces, 38 characters in all.
std::string random_guid_text() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // A call may return fewer bytes than asked, so each pass requests only the remainder.
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        require(n > 0, "Cannot create installation transaction ID");
        got += static_cast<std::size_t>(n);
    }
    // Only the high nibble is replaced: 0xA7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes group the digits as 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    text.push_back('}');
    return text;
}

}  // namespace tessavon::setup::platform
