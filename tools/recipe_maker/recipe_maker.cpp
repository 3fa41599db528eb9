// The recipe maker: an asset plan plus the disc image it describes give the complete install recipe.
#include "recipe_maker/recipe_maker.h"

#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "install/asset_routing.h"
#include "install/recipe.h"
#include "install/resource_group.h"

namespace tessavon::setup {

namespace {

struct Measured {
    std::uint64_t bytes = 0;
    std::string sha256;
};

Measured measure(ByteView content) {
    return {content.size(), sha256_hex(content)};
}

// A copy of the asset with "bytes" and "sha256" right after "member" (after "archive" for a recipe-made asset
// without one); any earlier values are replaced.
Json with_measure(const Json& asset, const Measured& measured) {
    const char* after = asset.contains("member") ? "member" : "archive";
    Json result = Json::object();
    for (const auto& [key, value] : asset.items()) {
        if (key == "bytes" || key == "sha256") continue;
        result[key] = value;
        if (key == after) {
            result["bytes"] = measured.bytes;
            result["sha256"] = measured.sha256;
        }
    }
    return result;
}

// The plan's own "source_sha256" must match the disc, or the recipe could never install.
Json measured_movie(const Json& asset, const ResourceGroup& group) {
    const std::string path = asset.at("path").get<std::string>();
    const Bytes& source = group.member(split_member_names(asset.at("member").get<std::string>()).front());
    const Measured measured = measure(source);
    Json result = with_measure(asset, measured);
    if (!result.contains("source_sha256")) {
        result["source_sha256"] = measured.sha256;
    } else {
        require(result.at("source_sha256").get<std::string>() == measured.sha256,
                "Movie source changed: " + stem_of(path));
    }
    return result;
}

}  // namespace

Json make_recipe(const Json& plan, Disc& disc) {
    check_recipe_versions(plan);
    const Json& assets = plan.at("assets");
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        safe_installed_path(assets.at(i).at("path").get<std::string>());
        groups[assets.at(i).at("archive").get<std::string>()].push_back(i);
    }

    Json recipe = plan;
    Json& made = recipe.at("assets");
    for (const auto& [archive, indexes] : groups) {
        ResourceGroup group(disc, plan, archive);
        for (std::size_t i : indexes) {
            const Json& asset = assets.at(i);
            const bool movie =
                archive != recipe_archive && archive != executable_archive && is_movie_kind(asset_kind(asset));
            made.at(i) = movie ? measured_movie(asset, group) : with_measure(asset, measure(group.output(asset)));
        }
    }
    return recipe;
}

void make_recipe_file(const std::filesystem::path& plan_path, const std::filesystem::path& iso,
                      const std::filesystem::path& out) {
    const Json plan = read_json_file(plan_path);
    Disc disc(iso, plan.at("source").at("elf_sha256").get<std::string>());
    write_file(out, to_json_text(make_recipe(plan, disc)));
}

}  // namespace tessavon::setup
