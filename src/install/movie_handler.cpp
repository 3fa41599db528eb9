// The movie handling of this build: complete movie sets are taken over, the others converted by worker processes.
#include "install/movie_handler.h"

#include "install/movie_sets.h"

namespace tessavon::setup {

std::unique_ptr<MovieHandler> make_movie_handler(const MovieContext& context) {
    return std::make_unique<MovieSets>(context);
}

}  // namespace tessavon::setup
