// Installation verification: the data folder against its own manifest.
#include "app/run_modes.h"

#include "core/report.h"
#include "install/verification.h"

namespace tessavon::setup {

Json run_installation_verification(const std::filesystem::path& data_folder) {
    return verify_installation(data_folder, Report{});
}

}  // namespace tessavon::setup
