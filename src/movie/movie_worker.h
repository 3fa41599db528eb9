// Both sides of the movie worker process: the child's entry and the parent's runner.
#pragma once

#include <filesystem>
#include <string>

#include "core/install_options.h"
#include "core/report.h"

namespace tessavon::setup {

// The child: converts one movie of the disc image into its four files in `output_folder`.
void movie_worker_main(const std::filesystem::path& iso_path, const std::filesystem::path& output_folder,
                       const std::string& stem, const std::string& archive, const std::string& member);

// The parent: runs one child to completion; throws SetupError on failure, Cancelled when ended by the report.
void run_movie_worker(const InstallOptions& options, const std::filesystem::path& output_folder,
                      const std::string& stem, const std::string& archive, const std::string& member,
                      const Report& report, int value);

}  // namespace tessavon::setup
