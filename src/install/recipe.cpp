// Placeholder until this part is built: every entry fails cleanly.
#include "install/recipe.h"
#include "core/error.h"

namespace tessavon::setup {

Json load_recipe(const SetupPackage&) { throw SetupError("The recipe is not available yet"); }
void check_recipe_versions(const Json&) { throw SetupError("The recipe is not available yet"); }
std::vector<std::string> split_member_names(std::string_view) { throw SetupError("The recipe is not available yet"); }
std::string recipe_made_content(const Json&, const Json&) { throw SetupError("The recipe is not available yet"); }
Json recipe_deferred(const Json&) { throw SetupError("The recipe is not available yet"); }

}  // namespace tessavon::setup
