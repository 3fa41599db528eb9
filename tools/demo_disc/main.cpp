// tessavon-demo-disc: writes the demo disc image, its asset plan and its boot executable digest.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "demo_disc.h"

namespace {

using namespace tessavon::setup;

// Turns a command line into a demo disc on disk. parse_arguments fills an Arguments record,
// build_demo_disc generates the disc from it, and write_demo_disc writes the results. A standard
// exception from any of these steps ends in main, which prints its message with this usage text
// and returns a failure code.
constexpr const char* usage =
    "Usage: tessavon-demo-disc --out <folder> [--seed N] [--full-scale] [--root-dir <folder>] [--movies] "
    "[--movie-minutes M]";

// The initial values apply to options that are not given. The output folder has no default, so
// parse_arguments insists on --out.
struct Arguments {
    std::filesystem::path out;
    std::uint64_t seed = 1;
    demo::DemoScale scale = demo::DemoScale::small;
    std::optional<std::filesystem::path> root_folder;
    bool movies = false;
    double movie_minutes = demo::full_scale_movie_minutes;
};

std::uint64_t parse_seed(const std::string& text) {
    // The largest 19-digit number is below 2^64, so std::stoull cannot overflow on accepted text.
    // The digit test also refuses signs and spaces, which std::stoull would accept.
    require(!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 19,
            "Invalid --seed: " + text);
    return std::stoull(text);
}

// The full-scale movies' total length: a positive number of minutes, at most the default's.
double parse_minutes(const std::string& text) {
    char* end = nullptr;
    const double minutes = std::strtod(text.c_str(), &end);
    // Comparing end with the text's end refuses trailing characters, as in "10x". "nan" fails both
    // comparisons and "inf" the upper one.
    require(
        !text.empty() && end == text.c_str() + text.size() && minutes > 0 && minutes <= demo::full_scale_movie_minutes,
        "Invalid --movie-minutes: " + text);
    return minutes;
}

Arguments parse_arguments(const std::vector<std::string>& arguments) {
    Arguments parsed;
    bool has_out = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Advances the loop's own index, so the value is not read again as an option. Whatever
        // follows is taken, even text that begins with "--".
        auto value = [&]() -> const std::string& {
            require(i + 1 < arguments.size(), "Missing value for " + argument);
            return arguments[++i];
        };
        if (argument == "--out") {
            parsed.out = utf8_to_path(value());
            has_out = true;
        } else if (argument == "--seed") {
            parsed.seed = parse_seed(value());
        } else if (argument == "--full-scale") {
            parsed.scale = demo::DemoScale::full;
        } else if (argument == "--movies") {
            parsed.movies = true;
        } else if (argument == "--movie-minutes") {
            parsed.movie_minutes = parse_minutes(value());
            // Asking for a length implies --movies. Only the full-scale movies follow it; the
            // small scale's have fixed picture counts.
            parsed.movies = true;
        } else if (argument == "--root-dir") {
            parsed.root_folder = utf8_to_path(value());
        } else {
            throw SetupError("Unknown argument: " + argument);
        }
    }
    require(has_out, "Missing --out");
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Arguments arguments = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
        demo::DemoDisc disc =
            demo::build_demo_disc(arguments.seed, arguments.scale, arguments.movies, arguments.movie_minutes);
        demo::write_demo_disc(disc, arguments.out, arguments.root_folder);
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::cerr << "tessavon-demo-disc: " << error.what() << "\n" << usage << "\n";
        return EXIT_FAILURE;
    }
}
