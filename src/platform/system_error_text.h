// The operating system's own words for an error code.
#pragma once

#include <string>

namespace tessavon::setup::platform {

std::string system_error_text(int code);

}  // namespace tessavon::setup::platform
