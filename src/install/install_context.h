// What the phases of one installation share; perform_install owns every referenced object for the call.
#pragma once

#include <cstdint>

#include "core/background_release.h"
#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"
#include "disc/disc.h"
#include "install/installed_files.h"
#include "install/phase_timer.h"
#include "install/transaction.h"

namespace tessavon::setup {

struct InstallContext {
    const InstallOptions& options;
    const Report& report;
    Disc& disc;
    // perform_install's; it goes once the movie stage is over, keeping only its "deferred".
    Json& recipe;
    InstalledFiles& files;
    InstallTransaction& transaction;
    PhaseTimer& timer;
    ManifestReadAhead* read_ahead;       // hashing the files already in the folder; may be null
    BackgroundRelease* release;          // frees the large documents once they are done with; may be null
    Json deferred;                       // the recipe's "deferred", for the data manifest
    Json warnings;                       // the result's "warnings" so far
    std::uint64_t reused = 0;            // the result's "reused_assets"
    std::uint64_t converted_movies = 0;  // the result's "converted_movies"
};

}  // namespace tessavon::setup
