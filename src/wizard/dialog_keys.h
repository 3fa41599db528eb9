// What Enter, Space and the gamepad's Start and A buttons do in the wizard: the same in every view, as in a dialog.
#pragma once

#include <optional>

#include "wizard/paint.h"

namespace tessavon::setup {

enum class DialogKey { enter, space, start_button, a_button };

enum class KeyAction {
    primary,  // the page's primary button (while a message is shown: its focused button)
    focused,  // the focused control
    none,     // the key belongs to the focused edit field (Space types a space), or there is nothing to press
};

// Enter and Start press the primary button, except that Enter on a focused push button presses that button, as a
// dialog's focused button is its default one; Space and A press the focused control, but not in an edit field.
// `focus` is empty when no control has the focus.
KeyAction key_action(DialogKey key, std::optional<ControlKind> focus);

}  // namespace tessavon::setup
