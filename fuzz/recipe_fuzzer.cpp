// The install recipe as a package carries it: parsed, its versions checked, its catalog texts and plan read.
#include "core/json.h"
#include "fuzz_input.h"
#include "install/recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] {
        const Json recipe = Json::parse(data, data + size);
        check_recipe_versions(recipe);
        recipe_deferred(recipe);
        for (const Json& asset : recipe.at("assets")) {
            split_member_names(asset.at("member").get<std::string>());
            if (asset.at("archive") == "OS.FAT") recipe_made_content(recipe, asset);
        }
    });
}
