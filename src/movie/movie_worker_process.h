// The parent side of the movie worker: the worker's command line and the run of one child.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/install_options.h"
#include "core/report.h"
#include "platform/process.h"

namespace tessavon::setup {

// At most this much of a worker's output is kept for its failure message; the rest is read and dropped.
inline constexpr std::size_t max_movie_worker_output = 65536;

// The worker's command line is written with the platform's quoting, on every platform the same.
using platform::quote_argument;

// run_movie_worker with the child named: the setup executable itself in an installation, another program in tests.
void run_movie_worker_program(const std::filesystem::path& program, const InstallOptions& options,
                              const std::filesystem::path& output_folder, const std::string& stem,
                              const std::string& archive, const std::string& member, const Report& report, int value);

}  // namespace tessavon::setup
