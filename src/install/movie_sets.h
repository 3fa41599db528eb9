// Movie sets: whether a movie's four converted files are already complete, and the movie handling of an installation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "install/movie_handler.h"
#include "install/movie_stage.h"

namespace tessavon::setup {

// Where a data folder (or a cache folder laid out like one) keeps its movie sets: its media/movies, joined
// component by component so that the path shows the system's separator.
inline std::filesystem::path movies_folder(const std::filesystem::path& root) {
    return root / "media" / "movies";
}

// The four files of a set, in the order they are taken over from a cache.
inline constexpr const char* movie_set_extensions[] = {".mp4", ".json", ".txt", ".aperture"};

// The text a set's ".txt" must hold, built from its metadata as the worker writes both: the audio numbers
// follow the metadata's "audio_priming_samples", which is not 0 exactly when the movie's header has sound,
// whether or not the movie carries any audio data.
std::string expected_movie_descriptor(const Json& metadata);

// The metadata's "source" of a movie: the archive text, and ":" + first member when the archive is a ".a" file.
std::string movie_source_label(const std::string& archive, const std::string& first_member);

// Does `root` (a data folder or a cache folder) hold a complete set of `stem` converted from this source?
// Anything unreadable, malformed or made from another source answers false; an empty root too.
bool movie_set_complete(const std::filesystem::path& root, const std::string& stem, const std::string& source_sha256,
                        const std::string& source_label);

class FileDigests;

// The movie handling of one installation: sets already complete (installed or cached) are taken over as the
// groups are installed, the others are converted by the movie stage afterwards.
class MovieSets final : public MovieHandler {
public:
    explicit MovieSets(const MovieContext& context);

    void handle_asset(const Json& asset, const ResourceGroup& group, const std::vector<Json>& pending) override;
    std::uint64_t run_stage() override;

private:
    void check_ownership(const std::string& stem, const std::vector<Json>& pending, FileDigests& digests) const;
    void take_over(const std::string& stem, bool cached, FileDigests& digests) const;
    void record_files(const std::vector<Json>& assets, FileDigests& digests);

    MovieContext context_;
    std::filesystem::path movies_;
    std::vector<MovieJob> jobs_;
};

}  // namespace tessavon::setup
