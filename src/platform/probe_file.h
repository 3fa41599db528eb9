// A small file written and removed again: whether the user may create files in a folder.
#pragma once

#include <filesystem>
#include <system_error>

namespace tessavon::setup::platform {

// Creates `file` (which must not exist yet), writes a byte into it, closes and removes it. Returns the first
// failure as a system error (an existing file fails as "file exists"); no error when all of it worked.
std::error_code write_probe_file(const std::filesystem::path& file);

// True for the error of a name that exists already.
bool is_exists_error(const std::error_code& error);

}  // namespace tessavon::setup::platform
