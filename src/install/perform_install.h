// One whole installation, from disc image to committed folder.
#pragma once

#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"

namespace tessavon::setup {

// Returns the result document; on any failure the folder is rolled back before the exception leaves.
Json perform_install(const InstallOptions& options, const Report& report);

}  // namespace tessavon::setup
