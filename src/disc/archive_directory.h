// The game's archive directory ("OS.FAT"): a tree of folders and files inside the archive data
// ("OS.SNP").
#pragma once

#include <map>
#include <string>

#include "core/bytes.h"
#include "disc/disc.h"

namespace tessavon::setup {

inline constexpr std::uint64_t max_archive_directory_bytes = 16777216;

// Archive path ("/folder/name") to the file's bytes in the image, for every file of the directory.
std::map<std::string, Extent> index_archive_directory(ByteView directory, Extent snp_extent, std::uint64_t iso_size);

}  // namespace tessavon::setup
