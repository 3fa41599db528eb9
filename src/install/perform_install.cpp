// One whole installation: validation, the resource stage, the movie stage and publication, under one transaction.
#include "install/perform_install.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "disc/disc.h"
#include "install/destination.h"
#include "install/install_context.h"
#include "install/install_lock.h"
#include "install/installed_files.h"
#include "install/movie_handler.h"
#include "install/movie_sets.h"
#include "install/phase_timer.h"
#include "install/publication.h"
#include "install/recipe.h"
#include "install/resource_stage.h"
#include "install/transaction.h"
#include "install/transaction_journal.h"
#include "package/setup_package.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

namespace {

// Where the disc's identity and the package come from: built into the executable, or given by a caller.
struct InstallSources {
    // Held as functions so that install decides when they run: the disc is opened before the
    // destination is checked, and the package is loaded after it.
    std::function<std::unique_ptr<Disc>(const fs::path&)> open_disc;
    std::function<std::unique_ptr<SetupPackage>()> load_package;
};

// Phase 2 and 3: the resource stage and the movie stage, ending with every recipe asset accounted for.
void install_assets(InstallContext& context) {
    context.transaction.ensure_directory(context.files.data_folder());
    context.report.status(u"Prepare the installation folder", 3);
    std::unique_ptr<MovieHandler> movies =
        make_movie_handler(MovieContext{context.options, context.report, context.files, context.reused});
    run_resource_stage(context, *movies);
    context.timer.lap("resources_seconds");

    context.converted_movies = movies->run_stage();
    context.timer.lap("movies_seconds");
    require(context.files.installed_count() == context.recipe.at("assets").size(),
            "The installation plan was not completed");
    context.deferred = recipe_deferred(context.recipe);
    if (context.release != nullptr) context.release->add(std::exchange(context.recipe, Json()));
}

// Any failure from here on puts the folder back first; a rollback that cannot finish becomes RecoveryRequired.
Json run_under_transaction(InstallContext& context) {
    try {
        install_assets(context);
        return run_publication(context);
    } catch (...) {
        // Kept before the rollback, so that the caller gets the original failure when the rollback
        // reports no problem.
        const std::exception_ptr kept = std::current_exception();
        const std::string rollback_failure = context.transaction.rollback();
        if (rollback_failure.empty()) std::rethrow_exception(kept);
        // Replaces the original failure, since a folder that could not be put back matters more to
        // the caller than why the installation stopped.
        throw RecoveryRequired(rollback_failure);
    }
}

// The checks of what the folder already holds; nothing in it changes.
void check_existing_folder(InstalledFiles& files, const InstallOptions& options, ManifestReadAhead& ahead) {
    files.check_existing_metadata();
    files.check_program_files();
    files.check_existing_data_folder(&ahead);
    if (!options.cache_data.empty()) refuse_links_in_tree(movies_folder(options.cache_data));
    check_free_space(files.folder());
}

// The folders that creating `folder` would make, deepest first.
std::vector<fs::path> missing_folders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path path = folder; path.has_relative_path(); path = path.parent_path()) {
        std::error_code error;
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found) break;
        missing.push_back(path);
    }
    return missing;
}

// A failed installation takes away the folders it made for itself, once they are empty again; any that holds
// something (another setup's lock, a file the user put there) stays.
void remove_made_folders(const std::vector<fs::path>& made) {
    for (const fs::path& folder : made) {
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(folder, error)) || !fs::is_empty(folder, error) || error) return;
        fs::remove(folder, error);
        if (error) return;
    }
}

// The copy of setup an installation keeps, and the file it would replace.
std::vector<fs::path> setup_copy_files(const InstallOptions& options, const fs::path& folder) {
    if (options.setup_copy_source.empty()) return {};
    return {options.setup_copy_source, folder / setup_copy_name};
}

// Closes the disc image and the package when it goes, on every way out.
struct SourcesCloser {
    std::unique_ptr<Disc>& disc;
    std::unique_ptr<SetupPackage>& package;
    ~SourcesCloser() {
        disc.reset();
        package.reset();
    }
};

// From the lock on: recovery, the checks, and the work under the transaction. The lock goes on every way out, last,
// after the disc image and the package are closed.
Json install_locked(const InstallOptions& options, const Report& report, std::unique_ptr<Disc>& disc,
                    std::unique_ptr<SetupPackage>& package, Json& recipe, const fs::path& folder,
                    PhaseTimer& timer, FileDigests& digests, ManifestReadAhead& ahead,
                    BackgroundRelease& release) {
    InstallLock lock(folder);
    SourcesCloser closer{disc, package};
    Json warnings = Json::array();
    // A run that was stopped is finished first, so the checks below see a folder as one whole run left it.
    if (std::optional<std::string> recovered = recover_interrupted_installation(folder)) warnings.push_back(*recovered);
    InstalledFiles files(*package, options, folder, report, &digests);
    check_existing_folder(files, options, ahead);
    InstallTransaction transaction(folder);
    files.attach_transaction(transaction);
    timer.lap("validation_seconds");

    InstallContext context{options, report, *disc, recipe, files, transaction, timer, &ahead, &release,
                           Json::array(), std::move(warnings)};
    Json result = run_under_transaction(context);
    disc.reset();
    package.reset();
    const std::string lock_failure = lock.release();
    if (!lock_failure.empty()) {
        result["warnings"].push_back("Installed successfully, but the lock file could not be removed: " +
                                     lock_failure);
    }
    return result;
}

Json install(const InstallOptions& options, const Report& report, const InstallSources& sources) {
    // Declared first, so that it waits, last, for the documents it frees beside the end of the call.
    BackgroundRelease release;
    const PhaseTimer::Clock::time_point start = PhaseTimer::Clock::now();
    Json timings = Json::object();
    PhaseTimer timer(timings, start);

    report.status(u"Validate the original Tessavon disc", 1);
    // The package and its recipe are read on a helper thread while the disc is checked; their failures still come
    // after the disc's and the destination's.
    std::future<std::pair<std::unique_ptr<SetupPackage>, Json>> loading =
        std::async(std::launch::async, [&sources] {
            std::unique_ptr<SetupPackage> package = sources.load_package();
            Json recipe = load_recipe(*package);
            return std::pair{std::move(package), std::move(recipe)};
        });
    std::unique_ptr<Disc> disc = sources.open_disc(options.iso_path);
    const fs::path folder = validate_destination(options.destination, options);
    // A previous manifest is parsed ahead too; it counts only if the folder, once locked, still holds the same text.
    // The files it lists, and both copies of setup, are hashed ahead for the checks that compare them.
    FileDigests digests;
    ManifestReadAhead ahead(folder / data_folder_name / data_manifest_name, &digests, setup_copy_files(options, folder));
    auto [package, recipe] = loading.get();

    const std::vector<fs::path> made = missing_folders(folder);
    create_folders(folder);
    Json result;
    try {
        result = install_locked(options, report, disc, package, recipe, folder, timer, digests, ahead, release);
    } catch (...) {
        remove_made_folders(made);
        throw;
    }
    result["timings"] = timings;
    result["seconds"] = PhaseTimer::seconds_between(start, PhaseTimer::Clock::now());
    report.notify(finished_status(options.platform), 100);
    return result;
}

}  // namespace

std::u16string finished_status(Platform platform) {
    // The version for the machine setup runs on is installed here; the other one is a folder to copy.
    if (host_platform == Platform::steamdeck) {
        return platform == Platform::steamdeck ? u"Tessavon is installed on this device" : u"Windows folder is ready";
    }
    return platform == Platform::steamdeck ? u"Portable Steam Deck folder is ready" : u"Tessavon is installed";
}

Json perform_install(const InstallOptions& options, const Report& report) {
    return install(options, report,
                   {[](const fs::path& iso) { return std::make_unique<Disc>(iso); },
                    [] { return std::make_unique<SetupPackage>(); }});
}

Json perform_install(const InstallOptions& options, const Report& report, ByteView package,
                     const std::string& elf_sha256) {
    // Both functions refer to this call's parameters, which is sound because install calls them
    // before it returns.
    return install(options, report,
                   {[&](const fs::path& iso) { return std::make_unique<Disc>(iso, elf_sha256); },
                    [&] { return std::make_unique<SetupPackage>(package); }});
}

}  // namespace tessavon::setup
