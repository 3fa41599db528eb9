// Install without user interface.
#include "app/run_modes.h"

#include "app/default_iso.h"
#include "core/error.h"
#include "core/report.h"
#include "install/perform_install.h"

namespace tessavon::setup {

// Runs an unattended installation: a missing image path is filled from the default search, then an
// installation without an ISO or destination is refused before any work starts.
Json run_install(InstallOptions options) {
    if (options.iso_path.empty()) options.iso_path = find_default_iso();
    require(!options.iso_path.empty() && !options.destination.empty(), "--install requires an ISO and --destination");
    return perform_install(options, Report{});
}

}  // namespace tessavon::setup
