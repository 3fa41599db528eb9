// The code page 932 mapping from Shift-JIS codes to UTF-16 code units, generated from a reference codec.
#pragma once

#include <cstdint>

namespace tessavon::setup {

// The value of a code that is no character: unmapped, a lead byte alone, or a byte we reject.
inline constexpr std::uint16_t shift_jis_no_character = 0xFFFF;

extern const std::uint16_t shift_jis_single_byte[256];

// Indexed by lead byte (0x81 to 0x9F, then 0xE0 to 0xFC) and trail byte (0x40 to 0xFC).
extern const std::uint16_t shift_jis_double_byte[60][189];

inline bool is_shift_jis_lead_byte(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The code unit of a double-byte code, or shift_jis_no_character.
inline std::uint16_t shift_jis_double_byte_unit(std::uint8_t lead, std::uint8_t trail) {
    if (!is_shift_jis_lead_byte(lead) || trail < 0x40 || trail > 0xFC) return shift_jis_no_character;
    int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return shift_jis_double_byte[row][trail - 0x40];
}

}  // namespace tessavon::setup
