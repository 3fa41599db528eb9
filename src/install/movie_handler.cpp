// The movie handling of this build: none yet, so a recipe with movies fails clearly instead of half-installing.
#include "install/movie_handler.h"

#include <string>

#include "core/error.h"

namespace tessavon::setup {

namespace {

class UnavailableMovieHandler final : public MovieHandler {
public:
    void handle_asset(const Json& asset, const ResourceGroup&, const std::vector<Json>&) override {
        throw SetupError("Native movie installation is not available in this build: " +
                         asset.at("path").get<std::string>());
    }
    std::uint64_t run_stage() override { return 0; }
};

}  // namespace

std::unique_ptr<MovieHandler> make_movie_handler(const MovieContext&) {
    return std::make_unique<UnavailableMovieHandler>();
}

}  // namespace tessavon::setup
