// The full path of the running executable.
#pragma once

#include <filesystem>

namespace tessavon::setup::platform {

// Fails with "Cannot locate setup executable" when the path is unavailable or too long.
std::filesystem::path executable_path();

}  // namespace tessavon::setup::platform
