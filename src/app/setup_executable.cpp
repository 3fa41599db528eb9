// The running executable's path, from the platform.
#include "app/setup_executable.h"

#include "platform/executable_path.h"

namespace tessavon::setup {

std::filesystem::path setup_executable_path() {
    return platform::executable_path();
}

}  // namespace tessavon::setup
