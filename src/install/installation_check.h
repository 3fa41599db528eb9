// What an installation in a folder still holds of what setup installed there, so that a repair can be offered.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/install_options.h"
#include "core/report.h"

namespace tessavon::setup {

struct InstallationCheck {
    // The folder's "installation.json" is this setup's, for the platform asked; nothing else is looked at otherwise.
    bool installed = false;
    // Files of the two ownership manifests, relative to the folder with "/" ("data/" + an asset's path), in
    // manifest order: changed (another size or content, or no longer a plain file) and missing.
    std::vector<std::string> changed;
    std::vector<std::string> missing;

    bool intact() const { return changed.empty() && missing.empty(); }
};

// Reads the two manifests and every file they list, and writes nothing. An interrupted installation (its journal
// is still there) is left to the next run, which finishes it: it counts as not installed. A data manifest of
// another layout is the installation's to refuse, and its files are not looked at. The report's cancel flag is
// polled for every file, and its callback gets the share of the listed bytes read so far (0 to 100), possibly from
// several threads. Fails with the messages of reading the manifests and the files and of installed paths.
InstallationCheck check_installation(const std::filesystem::path& folder, Platform platform, const Report& report);

}  // namespace tessavon::setup
