// The wizard on Windows: one Win32 window that paints the wizard core's pages with GDI and hosts native
// controls where the pages have buttons, cards and edit boxes.
#pragma once

#include <filesystem>

#include "core/install_options.h"
#include "wizard/wizard.h"

namespace tessavon::setup {

// Runs the wizard window to its end and returns the exit code posted at its destruction. The services are the
// core's (the application adds the default disc image); the view adds the game's launch at Finish.
// With an uninstall folder the window shows the uninstall of that installation instead.
int run_wizard_window(InstallOptions options, WizardServices services,
                      const std::filesystem::path& uninstall_folder = {});

}  // namespace tessavon::setup
