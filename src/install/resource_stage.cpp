// The resource stage: every recipe asset reused or converted and installed, archive group by archive group.
#include "install/resource_stage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "install/asset_routing.h"
#include "install/recipe.h"
#include "install/resource_group.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

namespace {

// Archive text to its assets in recipe order; the map's order is the byte order the groups run in.
std::map<std::string, std::vector<const Json*>> group_by_archive(const Json& assets) {
    // The groups hold pointers into the recipe's asset array, so that array must stay alive and
    // unchanged while they are in use.
    std::map<std::string, std::vector<const Json*>> groups;
    for (const Json& asset : assets) groups[asset.at("archive").get<std::string>()].push_back(&asset);
    return groups;
}

// The installed file already holds exactly the recipe's bytes.
bool is_intact(const fs::path& data_folder, const Json& asset) {
    const std::string path = asset.at("path").get<std::string>();
    const auto bytes = asset.at("bytes").get<std::uint64_t>();
    const std::string sha256 = asset.at("sha256").get<std::string>();
    const fs::path target = installed_path(data_folder, path);
    std::error_code error;
    if (!fs::is_regular_file(fs::status(target, error))) return false;
    const std::uintmax_t size = fs::file_size(target, error);
    // The size is compared before the hash, so a file of the wrong length is not read at all. A
    // missing file or a failed size query counts as not intact instead of ending the installation.
    return !error && size == bytes && hash_file(target) == sha256;
}

int group_progress(std::uint64_t installed, std::uint64_t total) {
    // Maps the installed count to 5 through 75: 50 of 200 assets give 5 + 3500 / 200 = 22.
    // Multiplying first keeps the integer division from losing the fraction, and the lower bound
    // of 1 prevents a division by zero.
    return static_cast<int>(5 + installed * 70 / std::max<std::uint64_t>(total, 1));
}

// Reuses the intact assets of a group and returns the others, movies included, in recipe order.
std::vector<Json> pending_assets(InstallContext& context, const std::vector<const Json*>& group) {
    std::vector<Json> pending;
    for (const Json* asset : group) {
        context.report.check_cancel();
        // A movie goes to the pending list without a look at its installed file.
        if (!is_movie_kind(asset_kind(*asset)) && is_intact(context.files.data_folder(), *asset)) {
            context.files.reuse_asset(*asset);
            ++context.reused;
        } else {
            pending.push_back(*asset);
        }
    }
    return pending;
}

void install_group(InstallContext& context, MovieHandler& movies, const std::string& archive,
                   const std::vector<Json>& pending) {
    ResourceGroup group(context.disc, context.recipe, archive);
    const bool disc_archive = archive != recipe_archive && archive != executable_archive;
    std::set<std::string> handled_stems;
    for (const Json& asset : pending) {
        context.report.check_cancel();
        if (disc_archive && is_movie_kind(asset_kind(asset))) {
            // insert() reports true only for a stem not yet seen in this group, so several assets
            // with one stem lead to a single handle_asset call, made for the first of them and
            // given the whole pending list.
            if (handled_stems.insert(stem_of(asset.at("path").get<std::string>())).second)
                movies.handle_asset(asset, group, pending);
            continue;
        }
        // The conversion finishes before the install call, so an asset that fails to convert never
        // reaches install_data_file.
        const Bytes output = group.output(asset);
        context.files.install_data_file(asset, output, true);
    }
}

}  // namespace

void run_resource_stage(InstallContext& context, MovieHandler& movies) {
    const Json& assets = context.recipe.at("assets");
    const std::uint64_t total = assets.size();
    for (const auto& [archive, group] : group_by_archive(assets)) {
        // This loop reports once per group, before the group's assets are checked, so the figure
        // reflects the groups already done.
        context.report.status(u"Install game resources: " + utf8_to_utf16(archive),
                              group_progress(context.files.installed_count(), total));
        const std::vector<Json> pending = pending_assets(context, group);
        if (pending.empty()) continue;
        install_group(context, movies, archive, pending);
    }
}

}  // namespace tessavon::setup
