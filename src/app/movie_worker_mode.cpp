// The movie worker: a copy of setup started by an installation to convert one movie.
#include "app/run_modes.h"

#include "core/error.h"
#include "core/text.h"
#include "movie/movie_worker.h"
#include "platform/interrupts.h"
#include "platform/process.h"

namespace tessavon::setup {
namespace {

// The values arrive as bytes; like a Windows argument, one must be valid text.
std::string worker_text(const std::string& value) {
    require(is_valid_utf8(value), "Invalid Windows path");
    return value;
}

}  // namespace

void run_movie_worker_mode(const std::vector<std::string>& values) {
    // A worker lives only as long as the setup that started it, which alone answers Ctrl-C and shutdowns (a
    // terminal sends Ctrl-C to the worker too) and ends the worker itself.
    platform::end_with_parent();
    platform::ignore_interrupts();
    require(values.size() == 5, "Incomplete movie worker arguments");
    std::filesystem::path iso_path = utf8_to_path(worker_text(values[0]));
    std::filesystem::path output_folder = utf8_to_path(worker_text(values[1]));
    std::string stem = worker_text(values[2]);
    std::string archive = worker_text(values[3]);
    std::string member = worker_text(values[4]);
    movie_worker_main(iso_path, output_folder, stem, archive, member);
}

}  // namespace tessavon::setup
