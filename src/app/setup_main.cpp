// The entry of setup: parse, run one mode, finish its report, and the one failure handler around it all.
#include "app/setup_main.h"

#include <exception>

#include "app/report_file.h"
#include "app/run_modes.h"
#include "app/usage.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/error_dialog.h"
#include "platform/interrupts.h"
#include "platform/standard_error.h"
#include "platform/standard_output.h"
#include "platform/startup.h"

namespace tessavon::setup {
namespace {

Json run_silent_mode(RunMode mode, const CommandLine& command_line) {
    switch (mode) {
        case RunMode::validate_iso:
            return run_disc_validation(command_line.options);
        case RunMode::verify_installation:
            return run_installation_verification(command_line.verify_folder);
        case RunMode::check_package:
            return run_package_check(SetupPackage());
        case RunMode::uninstall:
            return run_uninstall(command_line.uninstall_folder, command_line.force, command_line.progress);
        default:
            return run_install(command_line.options, command_line.progress);
    }
}

}  // namespace

int setup_main(const std::vector<std::string>& arguments) {
    // A closed standard error (its reader gone) must not turn a failure's exit code into death by signal.
    platform::ignore_broken_pipe();
    platform::ComApartment com(platform::ComThreading::apartment);
    platform::register_common_controls();
    CommandLine command_line;
    try {
        parse_command_line(arguments, command_line);
        RunMode mode = choose_run_mode(command_line);
        if (mode == RunMode::movie_worker) {
            require(command_line.worker_values.size() == 5, "Incomplete movie worker arguments");
            require(com.restart(platform::ComThreading::multithreaded), "Cannot initialize movie worker COM services");
            run_movie_worker_mode(command_line.worker_values);
            return 0;
        }
        if (mode == RunMode::help || mode == RunMode::version) {
            platform::write_standard_output(mode == RunMode::help ? usage_text() : version_text());
            return 0;
        }
        if (mode == RunMode::wizard) return run_wizard(command_line.options);
        if (mode == RunMode::uninstall_wizard) return run_uninstall_wizard(command_line.uninstall_folder, command_line.force);
        Json report = run_silent_mode(mode, command_line);
        report["success"] = true;
        if (!command_line.report_path.empty()) write_report(command_line.report_path, report);
        return 0;
    } catch (const std::exception& error) {
        return report_failure(command_line, error.what());
    }
}

int report_failure(const CommandLine& command_line, std::string_view message) {
    // A message may carry bytes from outside (a parse error quoting a file, a child's cut-off
    // output); made valid, it can still be written as JSON and shown.
    std::string text = replace_invalid_utf8(message);
    if (command_line.worker) platform::write_standard_error(text + "\n");
    // Whoever asked to follow a silent mode sees how it ended.
    if (command_line.progress && command_line.silent && !command_line.worker) {
        platform::write_standard_error("Tessavon Setup: " + text + "\n");
    }
    if (!command_line.report_path.empty()) {
        Json report = Json::object();
        report["success"] = false;
        report["error"] = text;
        try {
            write_report(command_line.report_path, report);
        } catch (const std::exception&) {
            // Nowhere left to say it; the exit code still tells the failure.
        }
    }
    if (!command_line.silent) platform::show_error_dialog(u"Tessavon Setup", utf8_to_utf16(text));
    return 1;
}

}  // namespace tessavon::setup
