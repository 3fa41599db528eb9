// A running program's file can be removed at once here: the process keeps its open image.
#include "platform/self_removal.h"

#include <system_error>

namespace tessavon::setup::platform {

bool remove_running_program(const std::filesystem::path& program, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::remove(program, error);
    if (error) return false;
    if (std::filesystem::is_empty(folder, error)) std::filesystem::remove(folder, error);
    return true;
}

}  // namespace tessavon::setup::platform
