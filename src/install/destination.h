// Where an installation may go, and the free space it needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/install_options.h"

namespace tessavon::setup {

inline constexpr std::uint64_t required_free_bytes = 6442450944ULL;

std::filesystem::path validate_destination(const std::filesystem::path& destination, const InstallOptions& options);
std::filesystem::path default_destination(Platform platform);

// "Setup requires at least 6 GiB of free space" unless the folder's volume has that much for the user.
void check_free_space(const std::filesystem::path& folder);

// The query behind check_free_space: bytes available to the user, none when unknown. Tests set their own so
// they run on machines with little space; an empty query restores the system's.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
void set_free_space_query(FreeSpaceQuery query);

}  // namespace tessavon::setup
