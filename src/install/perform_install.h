// One whole installation, from disc image to committed folder.
#pragma once

#include <string>

#include "core/bytes.h"
#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"

namespace tessavon::setup {

// Returns the result document; on any failure the folder is rolled back before the exception leaves.
Json perform_install(const InstallOptions& options, const Report& report);

// The same with the package and the supported boot executable digest given explicitly instead of the ones
// built into the executable (tests, and tools that install a package they made).
Json perform_install(const InstallOptions& options, const Report& report, ByteView package,
                     const std::string& elf_sha256);

// The last status of a successful installation of `platform`'s version.
std::u16string finished_status(Platform platform);

}  // namespace tessavon::setup
