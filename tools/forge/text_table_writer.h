// The game's binary lookup tables with Shift-JIS text: speech words, motion sounds, inventory, interactions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::forge {

// Texts are given as the game stores them: Shift-JIS bytes.

// The word table: end of the word area, word count, then the NUL-terminated words.
struct WordTable {
    std::vector<std::string> words;
    std::optional<std::uint32_t> recorded_end;    // default: the end of the last word
    std::optional<std::uint32_t> recorded_count;  // default: the number of words
    Bytes trailer;                                // bytes after the word area
};
Bytes make_word_table(const WordTable& table);

struct MotionSound {
    std::uint16_t a = 0, b = 0, c = 0, d = 0;
};
Bytes make_motion_sound_table(const std::vector<MotionSound>& records);

struct InventoryItem {
    std::int32_t id = 0;
    std::array<std::int32_t, 3> values{};  // at +4, +8, +12
    std::array<std::int32_t, 2> tail{};    // at +24, +28
    std::string first_text;                // the string whose offset is at +16
    std::string second_text;               // the one at +20
};
// Records, then the string area with each item's two strings NUL-terminated, in record order.
Bytes make_inventory_table(const std::vector<InventoryItem>& items);

struct Interaction {
    std::array<std::int32_t, 8> values{};
    std::array<float, 4> floats{};
    // Stored with exactly these lengths; a text may carry its own NUL padding.
    std::string first_text;
    std::string second_text;
    Bytes trailer;  // bytes after the texts, inside the record
};
// Header, offset table, then the records one after the other.
Bytes make_interaction_table(const std::vector<Interaction>& records);

// A few Shift-JIS texts for fixtures: "ソ" has a backslash as its second byte, "①" is from the NEC
// row, "纊" from the IBM rows.
inline const std::string shift_jis_hiragana_a = "\x82\xA0";   // あ
inline const std::string shift_jis_katakana_so = "\x83\x5C";  // ソ
inline const std::string shift_jis_circled_one = "\x87\x40";  // ①
inline const std::string shift_jis_ibm_kanji = "\xED\x40";    // 纊
inline const std::string shift_jis_halfwidth_a = "\xB1";      // ｱ

}  // namespace tessavon::setup::forge
