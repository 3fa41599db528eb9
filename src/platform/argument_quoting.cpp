// Quoting of Windows command-line arguments, the inverse of CommandLineToArgvW's splitting.
#include "platform/process.h"

namespace tessavon::setup::platform {

std::u16string quote_argument(std::u16string_view text) {
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (char16_t c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a double quote: there they are doubled, and one more escapes the quote.
        quoted.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    // The closing quote follows, so trailing backslashes are doubled too.
    quoted.append(2 * backslashes, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

}  // namespace tessavon::setup::platform
