// Where a failure is shown to a user who is not running a silent mode.
#pragma once

#include <string>

namespace tessavon::setup::platform {

// A modal error box titled `title` on Windows; the message on standard error here, until the wizard has a window.
void show_error_dialog(const std::u16string& title, const std::u16string& message);

}  // namespace tessavon::setup::platform
