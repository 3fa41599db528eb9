// tessavon-recipe-maker --plan <plan.json> --iso <iso> --out <recipe.json>
#include <exception>
#include <iostream>
#include <map>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "recipe_maker/recipe_maker.h"

using namespace tessavon::setup;

namespace {

// Command line front end for make_recipe_file: three named options are parsed into a map and
// passed on as paths. An exception from either step is printed by main and gives exit code 1.
constexpr const char* usage = "Usage: tessavon-recipe-maker --plan <plan.json> --iso <iso> --out <recipe.json>";

std::map<std::string, std::string> parse_arguments(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        // The step of two pairs each name with its value; a trailing name or a repeat is refused,
        // so three entries mean that all three options are present.
        require((name == "--plan" || name == "--iso" || name == "--out") && i + 1 < argc && !values.contains(name),
                usage);
        values[name] = argv[i + 1];
    }
    require(values.size() == 3, usage);
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        auto values = parse_arguments(argc, argv);
        make_recipe_file(utf8_to_path(values.at("--plan")), utf8_to_path(values.at("--iso")),
                         utf8_to_path(values.at("--out")));
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
