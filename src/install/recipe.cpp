// The install recipe: strict parsing of "recipe.json", its two version numbers, member texts, recipe-made contents.
#include "install/recipe.h"

#include "core/error.h"

namespace tessavon::setup {

Json load_recipe(const SetupPackage& package) {
    const Bytes bytes = package.extract("recipe.json");
    Json recipe = parse_json(as_text(bytes));
    check_recipe_versions(recipe);
    return recipe;
}

void check_recipe_versions(const Json& recipe) {
    // Both keys are read first, so a missing one fails with the JSON library's own error, not the plan message.
    const Json& recipe_version = recipe.at("recipe_version");
    const Json& layout_version = recipe.at("layout_version");
    require(recipe_version == 1 && layout_version == 2, "Unsupported native installation plan");
}

std::vector<std::string> split_member_names(std::string_view member) {
    member = member.substr(0, member.find(": "));  // an entry label after ": " names no member
    std::vector<std::string> names;
    static constexpr std::string_view separator = " + ";
    while (true) {
        std::size_t at = member.find(separator);
        names.emplace_back(member.substr(0, at));
        if (at == std::string_view::npos) break;
        member.remove_prefix(at + separator.size());
    }
    return names;
}

std::string recipe_made_content(const Json& recipe, const Json& asset) {
    if (asset.value("conversion", std::string("raw")) == "resource-catalog-v1") {
        return recipe.at("resource_catalog").get<std::string>();
    }
    return to_json_text(recipe.at("catalog"));
}

Json recipe_deferred(const Json& recipe) {
    return recipe.contains("deferred") ? recipe.at("deferred") : Json::array();
}

}  // namespace tessavon::setup
