// Strict conversions between UTF-8 text, UTF-16 text and file-system paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessavon::setup {

// Appends one code point (at most U+10FFFF) as UTF-8. A surrogate gets the three-byte form that no check of
// well-formed UTF-8 accepts, so that text holding one is refused wherever it is read.
void append_utf8(std::string& out, char32_t code_point);

// Well-formed UTF-8 (RFC 3629) to UTF-16; anything else fails with "Invalid UTF-8 text".
std::u16string utf8_to_utf16(std::string_view text);

// Well-formed UTF-16 (no unpaired surrogates) to UTF-8; anything else fails with "Invalid Windows path".
std::string utf16_to_utf8(std::u16string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// The path's native text as UTF-8; a path that is not valid UTF-8 fails with "Invalid Windows path".
std::string path_to_utf8(const std::filesystem::path& path);

// The path as a person reads it (messages, reports, the wizard's pages): path_to_utf8 of the path with the
// system's separator between its components, so that on Windows a path joined as "media/movies" reads
// "media\movies". Fails as path_to_utf8 does.
std::string display_path(const std::filesystem::path& path);

// The path as text for a message, as display_path shows it where it is valid UTF-8; else its bytes as they are
// (POSIX) or with every unpaired surrogate shown as U+FFFD (Windows), so naming a path never fails.
std::string path_in_message(const std::filesystem::path& path);

// A path from UTF-8 text (checked: "Invalid UTF-8 text") or from UTF-16 text (checked: "Invalid Windows path").
std::filesystem::path utf8_to_path(std::string_view text);
std::filesystem::path utf16_to_path(std::u16string_view text);

// The C library's wide lower-case mapping applied to every UTF-16 code unit.
std::u16string lower_code_units(std::u16string_view text);

}  // namespace tessavon::setup
