// Where the running setup executable is.
#pragma once

#include <filesystem>

namespace tessavon::setup {

// Full path of the running executable; "Cannot locate setup executable" when unavailable.
std::filesystem::path setup_executable_path();

}  // namespace tessavon::setup
