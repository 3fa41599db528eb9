// Error texts from the standard system error category (strerror underneath).
#include "platform/system_error_text.h"

#include <system_error>

namespace tessavon::setup::platform {

std::string system_error_text(int code) {
    return std::system_category().message(code);
}

}  // namespace tessavon::setup::platform
