// Where an installation may go, and the free space it needs.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/install_options.h"

namespace tessavon::setup {

inline constexpr std::uint64_t required_free_bytes = 6442450944ULL;

std::filesystem::path validate_destination(const std::filesystem::path& destination, const InstallOptions& options);
std::filesystem::path default_destination(Platform platform);

// "Setup requires at least 6 GiB of free space" unless the folder's volume has that much for the user.
void check_free_space(const std::filesystem::path& folder);

}  // namespace tessavon::setup
