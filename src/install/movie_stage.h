// The movie stage: the queued movies converted by one to three threads, each driving one worker process at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"

namespace tessavon::setup {

// One movie to convert.
struct MovieJob {
    std::string stem;
    std::string archive;
    std::string member;        // the first member name inside a ".a" archive, else empty
    std::vector<Json> assets;  // the movie's recipe assets, in recipe order
};

// A quarter of the logical processors, at least 1, at most 3, and never more than there are jobs: for a hardware
// encoder, which does the encoding itself.
unsigned movie_worker_count(unsigned logical_processors, std::size_t jobs);

// For a software encoder: one worker per logical processor up to two, then one per two, rounded up, at most 8,
// and never more than there are jobs.
unsigned software_movie_worker_count(unsigned logical_processors, std::size_t jobs);

// Converts every job into `movies_folder`; returns when all are converted and throws the first failure
// otherwise, after every worker process has ended. `report`'s callback gets the progress from 75 to 84.
void run_movie_stage(const std::vector<MovieJob>& jobs, const InstallOptions& options, const Report& report,
                     const std::filesystem::path& movies_folder);

// What the movie stage runs on: setup itself as the worker program and the machine's processor count. A test
// installing inside its own test program names the real setup executable here, and may fix the processor count;
// an empty program and a count of 0 mean the defaults again.
struct MovieStageSetup {
    std::filesystem::path worker_program;
    unsigned logical_processors = 0;
};
void set_movie_stage_setup(MovieStageSetup setup);

}  // namespace tessavon::setup
