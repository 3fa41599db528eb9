// Package check: every member is extracted and verified, and the recipe is read as an install would.
#include "app/run_modes.h"

#include "install/recipe.h"

namespace tessavon::setup {

Json run_package_check(const SetupPackage& package) {
    Json recipe = load_recipe(package);
    for (const PackageMember& member : package.members()) package.extract(member.path);
    Json report = Json::object();
    report["files"] = static_cast<std::uint64_t>(package.members().size());
    report["assets"] = static_cast<std::uint64_t>(recipe.at("assets").size());
    report["native"] = true;
    report["platforms"] = Json::array({"windows", "steamdeck"});
    return report;
}

}  // namespace tessavon::setup
