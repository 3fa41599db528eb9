// A file created only when it does not exist yet, held open while an installation runs.
#pragma once

#include <filesystem>
#include <string>

namespace tessavon::setup::platform {

// Creates `path` exclusively for writing and returns its handle; any failure, the file existing included,
// fails with `failure_message`.
int create_exclusive_file(const std::filesystem::path& path, const std::string& failure_message);

// Closes a handle from create_exclusive_file; a failure is ignored (nothing was written through it).
void close_file(int handle);

}  // namespace tessavon::setup::platform
