// tessavon-package-builder --recipe <recipe.json> --runtime <folder> --out <package.bin>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "package_builder/package_builder.h"

using namespace tessavon::setup;

namespace {

// Turns three named options into a package file. The options are parsed into a map, build_package
// then produces the checked bytes in memory, and only after that is the output touched. Errors
// travel as exceptions up to main, which prints the message and returns 1.
constexpr const char* usage =
    "Usage: tessavon-package-builder --recipe <recipe.json> --runtime <folder> --out <package.bin>";

std::map<std::string, std::string> parse_arguments(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        // Arguments are read in pairs, so a name with no value after it is refused, as is a
        // repeated name. Three accepted pairs therefore mean all three options, and the at() calls
        // in main find their keys.
        require(
            (name == "--recipe" || name == "--runtime" || name == "--out") && i + 1 < argc && !values.contains(name),
            usage);
        values[name] = argv[i + 1];
    }
    require(values.size() == 3, usage);
    return values;
}

// Written beside the target and renamed, so a failed run never leaves a package that looks finished.
void write_package_file(const std::filesystem::path& out, ByteView package) {
    std::filesystem::path partial = out;
    // Appends to the whole name, so package.bin becomes package.bin.partial in the same folder.
    partial += ".partial";
    write_file(partial, package);
    std::filesystem::rename(partial, out);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        auto values = parse_arguments(argc, argv);
        const Bytes package = build_package(utf8_to_path(values.at("--recipe")), utf8_to_path(values.at("--runtime")));
        write_package_file(utf8_to_path(values.at("--out")), package);
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "tessavon-package-builder: " << failure.what() << '\n';
        return 1;
    }
}
