// Placeholder until this part is built: every entry fails cleanly.
#include "install/destination.h"
#include "core/error.h"

namespace tessavon::setup {

std::filesystem::path validate_destination(const std::filesystem::path&, const InstallOptions&) { throw SetupError("Installation is not available yet"); }
std::filesystem::path default_destination(Platform) { throw SetupError("Installation is not available yet"); }
void check_free_space(const std::filesystem::path&) { throw SetupError("Installation is not available yet"); }

}  // namespace tessavon::setup
