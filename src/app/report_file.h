// The JSON report file of the command-line modes.
#pragma once

#include <filesystem>

#include "core/json.h"

namespace tessavon::setup {

// Serialised through the one JSON writer; missing parent folders are created, an existing file replaced.
void write_report(const std::filesystem::path& path, const Json& document);

}  // namespace tessavon::setup
