// The wizard mode: the wizard's core in the window of this platform.
#include "app/run_modes.h"

#include "app/default_iso.h"
#include "wizard/sdl/wizard_window.h"
#include "wizard/wizard.h"

namespace tessavon::setup {

int run_wizard(InstallOptions options) {
    WizardServices services = default_wizard_services();
    services.find_default_iso = [] { return find_default_iso(); };
    Wizard wizard(std::move(options), std::move(services));
    return sdl_view::run_wizard_window(wizard);
}

}  // namespace tessavon::setup
