// The wizard mode: the wizard's core in the window of this platform.
#include "app/run_modes.h"

#include <atomic>

#include "app/disc_search.h"
#include "platform/build_inputs.h"
#include "platform/interrupts.h"
#include "wizard/wizard.h"

#if defined(_WIN32)
#include "wizard/gdi/wizard_window.h"
#else
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/mount_point.h"
#include "platform/program_launch.h"
#include "wizard/sdl/wizard_window.h"
#endif

namespace tessavon::setup {
namespace {

// Set by Ctrl-C, a closed session or a shutdown; the wizard then cancels its installation and closes.
std::atomic<bool> interrupted{false};

#if !defined(_WIN32)
namespace fs = std::filesystem;

// Where Steam keeps its users' folders: the Deck's and most desktops' own Steam, Debian's, and the Flatpak's.
std::vector<fs::path> steam_roots() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    const fs::path base = home;
    return {base / ".local/share/Steam", base / ".steam/steam", base / ".var/app/com.valvesoftware.Steam/.local/share/Steam"};
}

bool steam_user_folder_exists() {
    for (const fs::path& root : steam_roots()) {
        std::error_code error;
        for (fs::directory_iterator user(root / "userdata", error), end; !error && user != end; user.increment(error)) {
            if (user->is_directory(error)) return true;
        }
    }
    return false;
}

// Steam writes its process number beside its folders while it runs.
bool steam_process_running() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return false;
    std::ifstream pid_file(fs::path(home) / ".steam/steam.pid");
    std::string pid;
    if (!(pid_file >> pid) || pid.find_first_not_of("0123456789") != std::string::npos) return false;
    std::ifstream name(fs::path("/proc") / pid / "comm");
    std::string command;
    return static_cast<bool>(std::getline(name, command)) && command.starts_with("steam");
}
#endif

}  // namespace

int run_wizard(InstallOptions options) {
    interrupted = false;
    platform::cancel_on_interrupt(interrupted);
    WizardServices services = default_wizard_services();
    services.find_default_iso = [] { return propose_disc_image(platform::supported_elf_sha256()); };
    services.interrupted = &interrupted;
#if defined(_WIN32)
    // The Windows view adds its own services (the game's launch), so it makes the Wizard itself.
    return run_wizard_window(std::move(options), std::move(services));
#else
    services.volume_root = platform::mount_point;
    services.launch_game = platform::launch_program;
    services.steam_found = steam_user_folder_exists;
    services.steam_running = steam_process_running;
    Wizard wizard(std::move(options), std::move(services));
    return sdl_view::run_wizard_window(wizard);
#endif
}

}  // namespace tessavon::setup
