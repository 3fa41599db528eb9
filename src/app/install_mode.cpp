// Install without user interface.
#include "app/run_modes.h"

#include <atomic>
#include <mutex>
#include <string>

#include "app/default_iso.h"
#include "core/error.h"
#include "core/report.h"
#include "core/text.h"
#include "install/perform_install.h"
#include "platform/interrupts.h"
#include "platform/standard_error.h"

namespace tessavon::setup {
namespace {

// Set by Ctrl-C, a closed terminal or a shutdown; the installation then ends as a cancelled one.
std::atomic<bool> interrupted{false};

// One line per status, "75% Preparing movie: name"; movie threads report too, so lines are written whole.
StatusCallback progress_printer() {
    return [](const std::u16string& text, int progress) {
        static std::mutex mutex;
        std::string line = std::to_string(progress) + "% " + utf16_to_utf8(text) + "\n";
        std::lock_guard lock(mutex);
        platform::write_standard_error(line);
    };
}

}  // namespace

Json run_install(InstallOptions options, bool progress) {
    interrupted = false;
    platform::cancel_on_interrupt(interrupted);
    if (options.iso_path.empty()) options.iso_path = find_default_iso();
    require(!options.iso_path.empty() && !options.destination.empty(), "--install requires an ISO and --destination");
    Report report;
    report.cancel = &interrupted;
    if (progress) report.callback = progress_printer();
    return perform_install(options, report);
}

}  // namespace tessavon::setup
