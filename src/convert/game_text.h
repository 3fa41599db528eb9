// The game's Shift-JIS text and its escaped form in text tables.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace tessavon::setup {

// The bytes up to the first NUL (all of them without one), decoded as code page 932, as UTF-8.
// Fails with "Invalid Shift-JIS game text" on any byte sequence that is no character.
std::string decode_game_text(ByteView view);

// Backslash, TAB, LF and CR written as "\\", "\t", "\n" and "\r"; every other byte unchanged.
std::string escape_text(std::string_view text);

}  // namespace tessavon::setup
