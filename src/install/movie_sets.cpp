// Movie sets: completeness of a converted set, taking one over from the installation or a cache, and queuing the rest.
#include "install/movie_sets.h"

#include <exception>
#include <map>
#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "install/asset_routing.h"
#include "install/recipe.h"
#include "install/transaction.h"
#include "movie/movie_conversion.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

namespace {

// Follows links, so a set file that is a link to a regular file counts as one. With the error code
// given, a path that cannot be examined answers false instead of throwing.
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

// Throws a standard exception on anything unreadable or malformed; the caller turns that into "not complete".
bool check_movie_set(const fs::path& movies, const std::string& stem, const std::string& source_sha256,
                     const std::string& source_label, FileDigests& digests) {
    const fs::path metadata_path = installed_path(movies, stem + ".json");
    if (!is_file(metadata_path)) return false;
    const Json metadata = read_json_file(metadata_path);
    // The metadata must describe this very source: a set converted from other bytes, or from the
    // same bytes under another archive or member label, does not count.
    if (metadata.at("version") != 4 || metadata.at("sha256") != source_sha256 ||
        metadata.at("source") != Json(source_label)) {
        return false;
    }
    const fs::path media = installed_path(movies, stem + ".mp4");
    // The size is compared first, so a file of the wrong length is turned down without hashing a
    // whole movie.
    if (!is_file(media) || fs::file_size(media) != metadata.at("media_bytes").get<std::uintmax_t>() ||
        digests.of(media) != metadata.at("media_sha256").get<std::string>()) {
        return false;
    }
    if (as_text(read_file(installed_path(movies, stem + ".txt"))) != expected_movie_descriptor(metadata)) return false;
    // The aperture file is only checked for presence; the metadata comparisons above do not cover
    // its content.
    return is_file(installed_path(movies, stem + ".aperture"));
}

bool has_stem(const Json& asset, const std::string& stem) {
    return stem_of(asset.at("path").get<std::string>()) == stem;
}

// The stem's movie assets among a group's pending ones, in recipe order.
std::vector<Json> movie_assets(const std::string& stem, const std::vector<Json>& pending) {
    std::vector<Json> assets;
    for (const Json& asset : pending) {
        // Assets can share the stem without being of a movie kind; those are left out here, though
        // check_ownership looks at them too.
        if (has_stem(asset, stem) && is_movie_kind(asset_kind(asset))) assets.push_back(asset);
    }
    return assets;
}

bool set_complete(const fs::path& root, const std::string& stem, const std::string& source_sha256,
                  const std::string& source_label, FileDigests& digests) {
    // An empty root would make the movies folder the relative path media/movies, which is looked
    // up from the working directory.
    if (root.empty()) return false;
    try {
        return check_movie_set(movies_folder(root), stem, source_sha256, source_label, digests);
    } catch (const std::exception&) {
        // A damaged set is treated like a missing one, so it gets replaced or converted again
        // instead of ending the installation.
        return false;
    }
}

}  // namespace

// The second line holds width, height, 30, timeline frames, video frames, rate, channels, audio
// samples and priming. With no width or height in the metadata, 300 frames of both kinds, 480000
// samples and non-zero priming, it is "640 448 30 300 300 48000 2 480000 1024". With zero priming,
// rate, channels and the last number become 0, while the sample count is still copied from the
// metadata.
std::string expected_movie_descriptor(const Json& metadata) {
    const bool sound = metadata.at("audio_priming_samples").get<std::uint64_t>() != 0;
    const std::string width = std::to_string(metadata.value("width", std::uint64_t{640}));
    const std::string height = std::to_string(metadata.value("height", std::uint64_t{448}));
    return "tessavon-movie-5\n" + width + " " + height + " 30 " +
           std::to_string(metadata.at("timeline_frames").get<std::uint64_t>()) + " " +
           std::to_string(metadata.at("video_frames").get<std::uint64_t>()) + " " + (sound ? "48000 2 " : "0 0 ") +
           std::to_string(metadata.at("audio_samples").get<std::uint64_t>()) + " " + (sound ? "1024" : "0") + "\n";
}

// For example, "data/movies.a" with first member "intro" gives "data/movies.a:intro", while
// "data/intro.bin" stays as it is.
std::string movie_source_label(const std::string& archive, const std::string& first_member) {
    return extension_of(archive) == ".a" ? archive + ":" + first_member : archive;
}

bool movie_set_complete(const fs::path& root, const std::string& stem, const std::string& source_sha256,
                        const std::string& source_label) {
    // Digests last for this one call, so each call hashes the media file anew; handle_asset shares
    // the installation's digests instead.
    FileDigests digests;
    return set_complete(root, stem, source_sha256, source_label, digests);
}

MovieSets::MovieSets(const MovieContext& context)
    : context_(context), movies_(movies_folder(context.files.data_folder())) {}

void MovieSets::handle_asset(const Json& asset, const ResourceGroup& group, const std::vector<Json>& pending) {
    const std::string stem = stem_of(asset.at("path").get<std::string>());
    const std::string first = split_member_names(asset.at("member").get<std::string>()).front();
    const std::string& source_sha256 = group.member_sha256(first);
    // The group's digest of the first member must match the recipe's before any file is touched,
    // since that digest then decides whether a set is complete.
    require(source_sha256 == asset.at("source_sha256").get<std::string>(), "Movie source changed: " + stem);
    FileDigests& digests = context_.files.digests();
    // Must come before take_over, which replaces the files this check protects.
    check_ownership(stem, pending, digests);

    const std::string label = movie_source_label(group.archive(), first);
    // The installed set is preferred, then the cache's. An installed set that is complete stays in
    // place and is only recorded.
    if (!set_complete(context_.files.data_folder(), stem, source_sha256, label, digests)) {
        const bool cached = set_complete(context_.options.cache_data, stem, source_sha256, label, digests);
        take_over(stem, cached, digests);
        // A movie to convert has no finished files yet, so its assets go with the job and
        // run_stage records them.
        if (!cached) {
            const std::string member = extension_of(group.archive()) == ".a" ? first : std::string();
            jobs_.push_back(MovieJob{stem, group.archive(), member, movie_assets(stem, pending)});
            return;
        }
    }
    record_files(movie_assets(stem, pending), digests);
    // Counts the four files of a set, whether it was installed already or came from the cache.
    context_.reused += 4;
}

// Only files that the previous installation wrote, and that are still as it wrote them, may be replaced.
void MovieSets::check_ownership(const std::string& stem, const std::vector<Json>& pending, FileDigests& digests) const {
    const std::map<std::string, Json>& previous = context_.files.previous_assets();
    for (const Json& asset : pending) {
        if (!has_stem(asset, stem)) continue;
        const std::string path = asset.at("path").get<std::string>();
        const fs::path target = installed_path(context_.files.data_folder(), path);
        if (!path_exists(target)) continue;
        // A file the previous installation did not list is refused even during a repair; the
        // repair folder only excuses a listed file whose digest differs.
        const auto listed = previous.find(path);
        // A repair keeps an owned movie the player changed when its set is replaced.
        require(listed != previous.end() && (listed->second.value("sha256", Json()) == Json(digests.of(target)) ||
                                             context_.files.repair_folder()),
                "A modified movie would be overwritten: " + path);
    }
}

// The set's four targets pass to the transaction; from a cache they become links to its files, or copies
// where no link can be made (another volume) or should be (a read-only file).
void MovieSets::take_over(const std::string& stem, bool cached, FileDigests& digests) const {
    const fs::path cache_movies = movies_folder(context_.options.cache_data);
    std::vector<fs::path> targets;
    for (const char* extension : movie_set_extensions) {
        targets.push_back(installed_path(movies_, stem + extension));
        // A conversion also announces each file's partial path, eight paths in all against four
        // for a cached set.
        if (!cached) targets.push_back(movie_partial_path(targets.back()));
    }
    InstallTransaction& transaction = context_.files.transaction();
    transaction.announce(targets);
    const std::map<std::string, Json>& previous = context_.files.previous_assets();
    for (const char* extension : movie_set_extensions) {
        const fs::path target = installed_path(movies_, stem + extension);
        if (context_.files.repair_folder()) {
            // The previous assets are keyed by paths relative to the data folder with forward
            // slashes, such as "media/movies/intro.mp4". A changed file has to be kept before the
            // steps below replace it.
            const auto listed = previous.find(target.lexically_relative(context_.files.data_folder()).generic_string());
            if (listed != previous.end())
                context_.files.keep_if_changed(target, listed->second.value("sha256", Json()));
        }
        // The checks before may have hashed the old content; record_files must not get that digest
        // for the new file.
        digests.forget(target);
        if (cached) {
            transaction.install_link_or_copy(target, installed_path(cache_movies, stem + extension));
            continue;
        }
        transaction.prepare_replace(target);
        // The worker writes here first and renames it over the target; made now, so that the journal names the
        // file the target becomes, and a stopped worker's leftovers go with the rest of the transaction.
        transaction.install_empty(movie_partial_path(target));
    }
}

void MovieSets::record_files(const std::vector<Json>& assets, FileDigests& digests) {
    // Each asset is copied because its size and digest are overwritten with those of the installed
    // file, while the list passed in keeps the recipe's values.
    for (Json asset : assets) {
        const fs::path target = installed_path(context_.files.data_folder(), asset.at("path").get<std::string>());
        require(is_file(target), "Incomplete converted movie set");
        asset["bytes"] = fs::file_size(target);
        asset["sha256"] = digests.of(target);
        context_.files.record_asset(std::move(asset));
    }
}

std::uint64_t MovieSets::run_stage() {
    // Throws when a worker fails or the user cancels, so no queued movie is recorded unless all
    // were converted. With no jobs it returns at once.
    run_movie_stage(jobs_, context_.options, context_.report, movies_);
    for (const MovieJob& job : jobs_) {
        // Starts empty, so every digest is taken from the files the workers have just written.
        FileDigests digests;
        record_files(job.assets, digests);
    }
    return jobs_.size();
}

}  // namespace tessavon::setup
