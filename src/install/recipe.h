// The install recipe: parsing, version check, member grammar and the two recipe-made contents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "package/setup_package.h"

namespace tessavon::setup {

// Extracts "recipe.json", parses it strictly and checks its versions.
Json load_recipe(const SetupPackage& package);

// "Unsupported native installation plan" unless recipe_version is 1 and layout_version is 2.
void check_recipe_versions(const Json& recipe);

// Member names of a member text: cut at the first ": ", split at every " + ".
std::vector<std::string> split_member_names(std::string_view member);

// Content of an asset whose archive is "OS.FAT": the resource catalog text or the serialised script catalog.
std::string recipe_made_content(const Json& recipe, const Json& asset);

// The recipe's "deferred" array, empty when absent.
Json recipe_deferred(const Json& recipe);

}  // namespace tessavon::setup
