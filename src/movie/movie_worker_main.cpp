// Placeholder until this part is built: every entry fails cleanly.
#include "movie/movie_worker.h"
#include "core/error.h"

namespace tessavon::setup {

void movie_worker_main(const std::filesystem::path&, const std::filesystem::path&, const std::string&, const std::string&, const std::string&) { throw SetupError("Movie conversion is not available yet"); }

}  // namespace tessavon::setup
