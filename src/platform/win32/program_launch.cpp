// Starts a program through the shell, as Explorer opens it.
#include "platform/program_launch.h"

#include <windows.h>

#include <shellapi.h>

#include "core/error.h"
#include "core/text.h"
#include "platform/system_error_text.h"

namespace tessavon::setup::platform {

void launch_program(const std::filesystem::path& program, const std::filesystem::path& folder) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL));
    // Results of 32 and below are errors; most of them are system error codes.
    if (result <= 32) {
        throw SetupError("Cannot start " + path_in_message(program) + ": " +
                         system_error_text(result == 0 ? ERROR_OUTOFMEMORY : static_cast<int>(result)));
    }
}

}  // namespace tessavon::setup::platform
