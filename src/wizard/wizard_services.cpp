// The wizard's real collaborators: the disc check, the folder's check, the installation, the free space, the clock.
#include "disc/disc.h"
#include "install/installation_check.h"
#include "install/perform_install.h"
#include "install/uninstall.h"
#include "platform/free_space.h"
#include "wizard/wizard.h"

namespace tessavon::setup {

WizardServices default_wizard_services() {
    WizardServices services;
    services.check_disc = [](const std::filesystem::path& iso) { Disc disc(iso); };
    services.install = [](const InstallOptions& options, const Report& report) {
        return perform_install(options, report);
    };
    services.uninstall = [](const std::filesystem::path& folder, const Report& report) {
        return perform_uninstall(folder, false, report);
    };
    services.check_installation = check_installation;
    services.available_bytes = [](const std::filesystem::path& path) { return platform::available_bytes(path); };
    services.now = [] { return std::chrono::steady_clock::now(); };
    return services;
}

}  // namespace tessavon::setup
