// Placeholder until this part is built: every entry fails cleanly.
#include "install/install_lock.h"
#include "core/error.h"

namespace tessavon::setup {

InstallLock::InstallLock(const std::filesystem::path&) { throw SetupError("Installation is not available yet"); }
InstallLock::~InstallLock() = default;

}  // namespace tessavon::setup
