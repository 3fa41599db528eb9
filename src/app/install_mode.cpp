// Install without user interface.
#include "app/run_modes.h"

#include <atomic>
#include <optional>
#include <string>

#include "app/default_iso.h"
#include "app/progress_printer.h"
#include "core/error.h"
#include "core/report.h"
#include "core/text.h"
#include "install/perform_install.h"
#include "platform/executable_path.h"
#include "platform/interrupts.h"
#include "platform/standard_error.h"

namespace tessavon::setup {
namespace {

// Set by Ctrl-C, a closed terminal or a shutdown; the installation then ends as a cancelled one.
std::atomic<bool> interrupted{false};

}  // namespace

Json run_install(InstallOptions options, bool progress) {
    interrupted = false;
    platform::cancel_on_interrupt(interrupted);
    if (options.iso_path.empty()) options.iso_path = find_default_iso();
    require(
        !options.iso_path.empty() && !options.destination.empty(),
        options.repair ? "--repair requires an ISO and --destination" : "--install requires an ISO and --destination");
    if (options.platform == host_platform) options.setup_copy_source = platform::executable_path();
    Report report;
    report.cancel = &interrupted;
    // Ended before a failure's own line is written: the printer goes before the failure handler runs.
    std::optional<ProgressPrinter> printer;
    if (progress) {
        printer.emplace(platform::standard_error_terminal_columns());
        report.callback = printer->callback();
    }
    return perform_install(options, report);
}

}  // namespace tessavon::setup
