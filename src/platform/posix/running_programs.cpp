// Running programs from /proc: each process folder's "comm" holds its program name, cut to 15 bytes.
#include "platform/running_programs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tessavon::setup::platform {

bool program_running(const std::string& name) {
    std::error_code error;
    std::filesystem::directory_iterator processes("/proc", error);
    if (error) return false;
    const std::string wanted = name.substr(0, 15);
    for (const auto& process : processes) {
        const std::string pid = process.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(process.path() / "comm");
        std::string program;
        if (std::getline(comm, program) && program == wanted) return true;
    }
    return false;
}

}  // namespace tessavon::setup::platform
