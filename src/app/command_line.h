// The setup command line: what each argument means and which run mode the whole list selects.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/install_options.h"

namespace tessavon::setup {

enum class RunMode {
    movie_worker,
    help,
    version,
    validate_iso,
    verify_installation,
    check_package,
    install,
    uninstall,
    uninstall_wizard,
    wizard
};

struct CommandLine {
    InstallOptions options;
    std::filesystem::path report_path;    // empty: no report file
    std::filesystem::path verify_folder;  // the data folder given to --verify-installation
    bool validate = false;
    bool verify = false;
    bool check_package = false;
    bool install = false;
    bool uninstall = false;
    bool force = false;                      // --force: an uninstall removes owned files the player changed too
    std::filesystem::path uninstall_folder;  // the installation folder given to --uninstall
    bool wizard = false;                     // --wizard: the uninstall is shown in the wizard's window
    bool help = false;                       // --help: the usage on standard output
    bool version = false;                    // --version: the program's version on standard output
    bool progress = false;                   // --progress: an installation's status texts on standard error
    bool silent = false;                     // no message box for a failure
    bool worker = false;                     // failures go to standard error
    std::vector<std::string> worker_values;  // the values after --convert-movie, unchecked
};

// Reads the arguments (program path first) left to right into `command_line`. It is filled in as
// each argument is read, so when this throws it shows the silent flag and report path as they stood then;
// after an argument that is not text, a later --report still gives the report path for that failure.
void parse_command_line(const std::vector<std::string>& arguments, CommandLine& command_line);

// First match wins: worker, help, version, validation, verification, package check, install, uninstall (in the
// window with --wizard), wizard.
RunMode choose_run_mode(const CommandLine& command_line);

}  // namespace tessavon::setup
