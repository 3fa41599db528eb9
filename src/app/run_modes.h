// The run modes of setup, each given only what the command line gathered for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/install_options.h"
#include "core/json.h"
#include "package/setup_package.h"

namespace tessavon::setup {

// {"iso_bytes", "elf_sha256", "game", "archive_files"} of the disc image.
Json run_disc_validation(const InstallOptions& options);

// {"assets", "bytes"} of a data folder checked against its manifest.
Json run_installation_verification(const std::filesystem::path& data_folder);

// {"files", "assets", "native", "platforms"} once every member of the package has been verified.
Json run_package_check(const SetupPackage& package);

// The install result of an installation without user interface. An interrupt request (Ctrl-C, SIGTERM, SIGHUP)
// cancels it; with `progress` every status text goes to standard error with its percentage, on a terminal as
// one line redrawn in place.
Json run_install(InstallOptions options, bool progress);

// The uninstall result for the installation in `folder`; an interrupt request cancels it while files are being
// removed, as an installation's does.
Json run_uninstall(const std::filesystem::path& folder, bool force, bool progress);

// Converts one movie from the five worker values; returning means success.
void run_movie_worker_mode(const std::vector<std::string>& values);

// The wizard's exit code.
int run_wizard(InstallOptions options);

// The wizard's window showing the uninstall of the installation in `folder`; its exit code.
int run_uninstall_wizard(const std::filesystem::path& folder, bool force);

}  // namespace tessavon::setup
