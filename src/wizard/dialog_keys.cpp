// The dialog's keys, decided once for both views.
#include "wizard/dialog_keys.h"

namespace tessavon::setup {

KeyAction key_action(DialogKey key, std::optional<ControlKind> focus) {
    const bool push_button = focus == ControlKind::button || focus == ControlKind::primary_button;
    switch (key) {
        case DialogKey::enter:
            return push_button ? KeyAction::focused : KeyAction::primary;
        case DialogKey::start_button:
            return KeyAction::primary;
        case DialogKey::space:
        case DialogKey::a_button:
            return !focus || focus == ControlKind::edit ? KeyAction::none : KeyAction::focused;
    }
    return KeyAction::none;
}

}  // namespace tessavon::setup
