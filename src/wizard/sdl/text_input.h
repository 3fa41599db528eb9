// A real text input (typing, selection, clipboard) placed where the scene has an edit field.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>

#include "wizard/paint.h"
#include "wizard/sdl/font_set.h"

namespace tessavon::setup::sdl_view {

class TextInput {
public:
    explicit TextInput(int key) : key_(key) {}

    // Draws the input in the field's text rectangle with the field's font and colours; `focused` makes it the
    // keyboard's target, anything else releases it. Returns true when the user changed the text.
    // `reload` (or a new revision) replaces the buffer with `text`.
    bool show(const FontSet& fonts, int dpi, const EditField& field, bool focused);

    const std::string& text() const { return buffer_; }
    void set_text(std::string text);
    // Selects bytes [from, to) of the text once the input has the keyboard.
    void select(std::size_t from, std::size_t to) { selection_ = {from, to}; }

private:
    int key_;
    std::string buffer_;
    std::uint64_t revision_ = 0;
    bool loaded_ = false;
    bool reload_pending_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> selection_;
};

}  // namespace tessavon::setup::sdl_view
