// Placeholder until this part is built: every entry fails cleanly.
#include "disc/disc.h"
#include "core/error.h"

namespace tessavon::setup {

Disc::Disc(const std::filesystem::path&) { throw SetupError("Disc reading is not available yet"); }
Disc::Disc(const std::filesystem::path&, const std::string&) { throw SetupError("Disc reading is not available yet"); }
Bytes Disc::read_extent(std::uint64_t, std::uint64_t) { throw SetupError("Disc reading is not available yet"); }
Json Disc::identity() const { throw SetupError("Disc reading is not available yet"); }
Bytes Disc::read_archive_file(const std::string&) { throw SetupError("Disc reading is not available yet"); }

}  // namespace tessavon::setup
