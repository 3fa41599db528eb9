// Fresh random identifiers in the registry text form.
#pragma once

#include <string>

namespace tessavon::setup::platform {

// A version 4 GUID: braces, 8-4-4-4-12 uppercase hexadecimal digits (38 characters). Fails with
// "Cannot create installation transaction ID" when the system has no randomness to give.
std::string random_guid_text();

}  // namespace tessavon::setup::platform
