// The wizard mode: the wizard's core in the window of this platform.
#include "app/run_modes.h"

#include <atomic>

#include "app/disc_search.h"
#include "install/uninstall.h"
#include "platform/build_inputs.h"
#include "platform/executable_path.h"
#include "platform/interrupts.h"
#include "wizard/wizard.h"

#if defined(_WIN32)
#include "wizard/gdi/wizard_window.h"
#else
#include "install/steam_library.h"
#include "platform/mount_point.h"
#include "platform/program_launch.h"
#include "wizard/sdl/wizard_window.h"
#endif

namespace tessavon::setup {
namespace {

// Set by Ctrl-C, a closed session or a shutdown; the wizard then cancels its installation and closes.
std::atomic<bool> interrupted{false};

}  // namespace

int run_wizard(InstallOptions options) {
    interrupted = false;
    platform::cancel_on_interrupt(interrupted);
    WizardServices services = default_wizard_services();
    services.find_default_iso = [] { return propose_disc_image(platform::supported_elf_sha256()); };
    services.interrupted = &interrupted;
    // An installation for this system keeps a copy of setup, as the install mode's do, which its menu action
    // and its entry in the list of programs run to uninstall it.
    services.install = [install = std::move(services.install)](const InstallOptions& chosen, const Report& report) {
        InstallOptions options = chosen;
        if (options.platform == host_platform) options.setup_copy_source = platform::executable_path();
        return install(options, report);
    };
#if defined(_WIN32)
    // The Windows view adds its own services (the game's launch), so it makes the Wizard itself.
    return run_wizard_window(std::move(options), std::move(services));
#else
    services.volume_root = platform::mount_point;
    services.launch_game = platform::launch_program;
    services.steam_found = [] { return !steam_user_folders().empty(); };
    services.steam_running = steam_is_running;
    Wizard wizard(std::move(options), std::move(services));
    return sdl_view::run_wizard_window(wizard);
#endif
}

int run_uninstall_wizard(const std::filesystem::path& folder, bool force) {
    interrupted = false;
    platform::cancel_on_interrupt(interrupted);
    WizardServices services = default_wizard_services();
    services.interrupted = &interrupted;
    services.uninstall = [force](const std::filesystem::path& removed, const Report& report) {
        return perform_uninstall(removed, force, report);
    };
#if defined(_WIN32)
    return run_wizard_window(InstallOptions{}, std::move(services), folder);
#else
    Wizard wizard(InstallOptions{}, std::move(services), folder);
    return sdl_view::run_wizard_window(wizard);
#endif
}

}  // namespace tessavon::setup
