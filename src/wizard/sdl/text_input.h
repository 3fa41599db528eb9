// A real text input (typing, selection, clipboard) placed where the scene has an edit field.
#pragma once

#include <cstdint>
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

private:
    int key_;
    std::string buffer_;
    std::uint64_t revision_ = 0;
    bool loaded_ = false;
    bool reload_pending_ = false;
};

}  // namespace tessavon::setup::sdl_view
