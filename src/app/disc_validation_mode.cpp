// Disc validation: the image is opened and identified like an installation would, and nothing else.
#include "app/run_modes.h"

#include "core/error.h"
#include "disc/disc.h"

namespace tessavon::setup {

Json run_disc_validation(const InstallOptions& options) {
    require(!options.iso_path.empty(), "--validate-iso requires --iso");
    Disc disc(options.iso_path);
    Json report = disc.identity();
    report["game"] = game_identifier;
    report["archive_files"] = static_cast<std::uint64_t>(disc.archive_files().size());
    return report;
}

}  // namespace tessavon::setup
