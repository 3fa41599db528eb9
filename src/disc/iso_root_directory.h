// The root directory of an ISO 9660 image: its files and folders by name.
#pragma once

#include <map>
#include <string>

#include "core/bytes.h"
#include "disc/disc.h"

namespace tessavon::setup {

inline constexpr std::uint64_t iso_sector_size = 2048;

// Indexes the directory records of the root directory's data, version suffixes removed.
std::map<std::string, Extent> index_root_directory(ByteView directory);

}  // namespace tessavon::setup
