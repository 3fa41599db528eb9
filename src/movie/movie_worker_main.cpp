// The movie worker's side: converts the one movie it was started for.
#include "movie/movie_worker.h"

extern "C" {
#include <libavutil/log.h>
}

#include "movie/movie_conversion.h"

namespace tessavon::setup {

void movie_worker_main(const std::filesystem::path& iso_path, const std::filesystem::path& output_folder,
                       const std::string& stem, const std::string& archive, const std::string& member) {
    // Only errors reach standard error, where the parent collects them into its failure message.
    av_log_set_level(AV_LOG_ERROR);
    convert_movie(iso_path, output_folder, stem, archive, member);
}

}  // namespace tessavon::setup
