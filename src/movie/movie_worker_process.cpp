// Placeholder until this part is built: every entry fails cleanly.
#include "movie/movie_worker.h"
#include "core/error.h"

namespace tessavon::setup {

void run_movie_worker(const InstallOptions&, const std::filesystem::path&, const std::string&, const std::string&, const std::string&, const Report&, int) { throw SetupError("Movie worker processes are not available yet"); }

}  // namespace tessavon::setup
