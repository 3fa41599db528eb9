// Placeholder until this part is built: every entry fails cleanly.
#include "install/perform_install.h"
#include "core/error.h"

namespace tessavon::setup {

Json perform_install(const InstallOptions&, const Report&) { throw SetupError("Installation is not available yet"); }

}  // namespace tessavon::setup
