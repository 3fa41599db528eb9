// A file created only when it does not exist yet, held open while an installation runs.
#pragma once

#include <filesystem>
#include <string>

namespace tessavon::setup::platform {

// Creates `path` exclusively for writing and returns its handle. When the file exists already it fails with
// `exists_message`; any other failure fails with "Cannot create " + path + ": " + the system's text.
int create_exclusive_file(const std::filesystem::path& path, const std::string& exists_message);

// Closes a handle from create_exclusive_file; a failure is ignored (nothing was written through it).
void close_file(int handle);

}  // namespace tessavon::setup::platform
