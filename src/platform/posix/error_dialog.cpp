// Without a window the error box becomes a line on standard error.
#include "platform/error_dialog.h"

#include "core/text.h"
#include "platform/standard_error.h"

namespace tessavon::setup::platform {

void show_error_dialog(const std::u16string& title, const std::u16string& message) {
    std::string line = utf16_to_utf8(title) + ": " + utf16_to_utf8(message) + "\n";
    write_standard_error(line);
}

}  // namespace tessavon::setup::platform
