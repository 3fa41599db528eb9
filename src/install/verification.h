// Proof that a data folder holds exactly what its manifest promises.
#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/report.h"

namespace tessavon::setup {

// {"assets", "bytes"}
Json verify_installation(const std::filesystem::path& data_folder, const Report& report);

}  // namespace tessavon::setup
