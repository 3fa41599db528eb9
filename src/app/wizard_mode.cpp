// The wizard mode, until this platform has a wizard window.
#include "app/run_modes.h"

#include "core/error.h"

namespace tessavon::setup {

int run_wizard(InstallOptions) {
    throw SetupError("The setup wizard is not available yet on this platform");
}

}  // namespace tessavon::setup
