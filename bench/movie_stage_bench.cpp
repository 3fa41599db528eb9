// The movie stage's parallel speed-up: an installation of a disc with several movies beside each movie converted alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/error.h"
#include "core/files.h"
#include "demo_disc.h"
#include "disc/disc.h"
#include "forge/sd3_writer.h"
#include "install/movie_stage.h"
#include "install/perform_install.h"
#include "package_builder/package_builder.h"
#include "recipe_maker/recipe_maker.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Measures how much faster the movie stage is than converting its movies one after another. A disc
// image is written with the same movie under several names; its plan becomes a recipe, and the
// recipe becomes a package. Each movie is then converted by a worker process of its own, and the
// times are added up. Finally a whole installation runs from the same disc, and the stage time it
// reports is divided into that sum. Failures travel as exceptions to main, which prints them and
// returns a failure code.
const fs::path setup_program = fs::path(TESSAVON_BIN_DIR) / "tessavon-setup";
const fs::path demo_runtime = fs::path(TESSAVON_SOURCE_DIR) / "src/resources/demo_runtime";

using bench::Clock;
using bench::seconds_since;

struct Settings {
    unsigned movies = 6;
    unsigned processors = 0;  // 0: the machine's
};

// Options come in pairs: the loop checks that a value follows, then steps over it. A value that is
// not a number makes std::stoul throw, which main reports like the other errors.
Settings parse_settings(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        require(i + 1 < argc, "Usage: movie_stage_bench [--movies N] [--processors N]");
        const unsigned value = static_cast<unsigned>(std::stoul(argv[++i]));
        if (option == "--movies") {
            settings.movies = value;
        } else if (option == "--processors") {
            settings.processors = value;
        } else {
            throw SetupError("Unknown option: " + option);
        }
    }
    // Without movies both the sum and the stage would have nothing to measure.
    require(settings.movies > 0, "--movies must be at least 1");
    return settings;
}

// Five seconds of 320x224 pictures with stereo sound: a short cut scene.
Bytes bench_movie() {
    forge::ForgedMovieDesign design;
    design.scene.width = 320;
    design.scene.height = 224;
    design.scene.seed = 5;
    // At 30 pictures a second, 150 pictures make the five seconds.
    design.pictures = 150;
    design.tail_frames = 2;
    design.encoding.quantiser_scale_code = 8;
    return forge::forge_movie(design).sd3;
}

// The demo disc (whose boot executable the setup program knows) with the bench's movies instead of its own.
demo::DemoDiscOutput write_disc(const fs::path& folder, unsigned movies, std::vector<std::string>& stems) {
    demo::DemoDisc disc = demo::build_demo_disc(1, demo::DemoScale::small, false);
    // Generated once and stored under each name, so all movies cost the same to convert and the
    // sum is a fair measure.
    const Bytes source = bench_movie();
    for (unsigned i = 0; i < movies; ++i) {
        const std::string stem = "scene" + std::to_string(i + 1);
        const std::string archive = "/archive/movie/" + stem + ".sd3";
        // Each movie contributes four assets that name the same archive file as their source: the
        // video, its metadata, its descriptor and its aperture.
        for (const auto& [extension, kind] :
             {std::pair{".mp4", "movie-mp4-v1"}, std::pair{".json", "movie-metadata-v4"},
              std::pair{".txt", "movie-descriptor-v5"}, std::pair{".aperture", "movie-aperture-v1"}}) {
            disc.add_asset(demo::demo_asset("media/movies/" + stem + extension, archive, stem + ".sd3", kind));
        }
        disc.add_game_file(archive, source);
        // Handed back to the caller, which converts the movies by these names in the same order.
        stems.push_back(stem);
    }
    return demo::write_demo_disc(disc, folder);
}

// One movie converted by one worker process, as the stage runs it.
double convert_alone(const fs::path& iso, const fs::path& output, const std::string& stem) {
    // The folder must exist before the start because it is also the worker's working folder.
    fs::create_directories(output);
    // The disc path is built the same way as in write_disc; if one changes, the other must follow.
    const std::vector<std::string> arguments = {setup_program.string(),
                                                "--convert-movie",
                                                iso.string(),
                                                output.string(),
                                                stem,
                                                "/archive/movie/" + stem + ".sd3",
                                                ""};
    // The time runs from before the process starts until it has ended, so the worker's start-up
    // counts.
    const Clock::time_point start = Clock::now();
    const bench::ProgramRun run = bench::run_program(setup_program, arguments, output);
    require(run.exit_code == 0, "The worker failed for " + stem + ": " + run.output);
    return seconds_since(start);
}

int run(const Settings& settings) {
    // Checked first, before time goes into building the disc and the package.
    require(fs::exists(setup_program), "Build tessavon-setup first: " + setup_program.string());
    const fs::path folder = fs::temp_directory_path() / "tessavon-movie-stage-bench";
    // Clears what an interrupted or failed run left behind.
    fs::remove_all(folder);
    fs::create_directories(folder);

    std::vector<std::string> stems;
    const demo::DemoDiscOutput disc = write_disc(folder / "disc", settings.movies, stems);
    Json recipe;
    {
        // The block closes the disc before the workers and the installation use the image; the
        // recipe is declared outside it because it is needed later.
        Disc opened(disc.iso, disc.elf_sha256);
        recipe = make_recipe(read_json_file(disc.plan), opened);
    }
    write_file(folder / "recipe.json", to_json_text(recipe));
    const Bytes package = build_package(folder / "recipe.json", demo_runtime);

    double alone = 0;
    // One after another, so the sum is what a single worker would need. The results share a
    // folder, and the differing stems keep them apart.
    for (const std::string& stem : stems) {
        const double seconds = convert_alone(disc.iso, folder / "alone", stem);
        std::printf("%-8s alone %7.3f s\n", stem.c_str(), seconds);
        alone += seconds;
    }

    // Must come before perform_install, so that the stage starts this program as its worker and
    // uses the requested processor count.
    set_movie_stage_setup({setup_program, settings.processors});
    InstallOptions options;
    options.iso_path = disc.iso;
    options.destination = folder / "Tessavon";
    options.platform = Platform::steamdeck;
    const Clock::time_point start = Clock::now();
    const Json result = perform_install(options, Report{}, package, disc.elf_sha256);
    const double wall = seconds_since(start);
    // The installation's own figure for the movie stage alone; the wall time around the call also
    // covers the other steps.
    const double stage = result.at("timings").at("movies_seconds").get<double>();

    // Turns the 0 of the default into the machine's count for the report.
    const unsigned processors = settings.processors != 0 ? settings.processors : std::thread::hardware_concurrency();
    std::printf("movies %u, logical processors %u, workers %u\n", settings.movies, processors,
                movie_worker_count(processors, settings.movies));
    std::printf("sum of single-movie conversions %7.3f s\n", alone);
    // Six movies of 2 s each sum to 12 s; a stage of 4 s is then a speed-up of 3.00.
    std::printf("movie stage wall time           %7.3f s  (speed-up %.2f)\n", stage, alone / stage);
    std::printf("whole installation wall time    %7.3f s  (converted_movies %s)\n", wall,
                result.at("converted_movies").dump().c_str());
    // Reached on success only; after an exception the folder stays until the next run clears it.
    fs::remove_all(folder);
    return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tessavon::setup

int main(int argc, char** argv) {
    try {
        return tessavon::setup::run(tessavon::setup::parse_settings(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "movie_stage_bench: " << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
