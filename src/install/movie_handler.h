// Where the resource stage hands its movie assets, and the stage that converts the queued movies afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"
#include "install/installed_files.h"
#include "install/resource_group.h"

namespace tessavon::setup {

// What the movie handling of one installation works with; every reference outlives the handler.
struct MovieContext {
    const InstallOptions& options;
    const Report& report;
    InstalledFiles& files;  // data folder, previous assets, the transaction, recording and counting
    std::uint64_t& reused;  // the result's "reused_assets"
};

class MovieHandler {
public:
    virtual ~MovieHandler() = default;

    // Called for the first asset of each movie stem in a group; `pending` is the group's pending list in
    // recipe order (the stem's other assets are among them). Either records the movie's set or queues it.
    virtual void handle_asset(const Json& asset, const ResourceGroup& group, const std::vector<Json>& pending) = 0;

    // Called once after every group: converts the queued movies, records their files, and returns how many
    // movies it converted.
    virtual std::uint64_t run_stage() = 0;
};

// The movie handling this build carries.
std::unique_ptr<MovieHandler> make_movie_handler(const MovieContext& context);

}  // namespace tessavon::setup
