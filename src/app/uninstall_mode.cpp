// Uninstall without user interface.
#include <atomic>
#include <optional>

#include "app/progress_printer.h"
#include "app/run_modes.h"
#include "core/report.h"
#include "install/uninstall.h"
#include "platform/interrupts.h"
#include "platform/standard_error.h"

namespace tessavon::setup {
namespace {

// Runs perform_uninstall with a Report that carries this flag for cancelling and, on request, a
// ProgressPrinter's callback.
std::atomic<bool> interrupted{false};

}  // namespace

Json run_uninstall(const std::filesystem::path& folder, bool force, bool progress) {
    // Cleared before registering, so that a request arriving afterwards is not wiped out.
    interrupted = false;
    platform::cancel_on_interrupt(interrupted);
    Report report;
    report.cancel = &interrupted;
    // Declared after report, so destroyed first, also when an exception leaves here.
    std::optional<ProgressPrinter> printer;
    if (progress) {
        printer.emplace(platform::standard_error_terminal_columns());
        report.callback = printer->callback();
    }
    return perform_uninstall(folder, force, report);
}

}  // namespace tessavon::setup
