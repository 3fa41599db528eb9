// Space left for the calling user on the volume that holds a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessavon::setup::platform {

// Bytes available to this user (quota-aware, not the total free space); none when the query fails.
std::optional<std::uint64_t> available_bytes(const std::filesystem::path& path);

}  // namespace tessavon::setup::platform
