// The rules that choose, for one recipe asset, its conversion route, its input members and its output name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "disc/game_archive.h"

namespace tessavon::setup {

// Pseudo-archives: content made from the recipe itself, and the disc's boot executable.
inline constexpr std::string_view recipe_archive = "OS.FAT";
inline constexpr std::string_view executable_archive = "SLUS_990.77";

// The asset's "conversion", "raw" when absent.
std::string asset_kind(const Json& asset);

bool is_movie_kind(std::string_view kind);

// The last "/"-separated component of a recipe or disc path.
std::string_view file_name_of(std::string_view path);

// The extension of a name's last component, dot included, as the file system sees it ("" for ".hd" or "a").
std::string_view extension_of(std::string_view name);

// The file name of a path without its extension: a movie's stem.
std::string stem_of(std::string_view path);

// Members of a sound bank or music asset; `sequence` stays empty for the sound bank kind.
struct SoundMembers {
    std::string header;
    std::string body;
    std::string sequence;
};

// The asset's last ".hd", ".bd" and ".sq" names, completed from the archive's members where the asset names none.
SoundMembers select_sound_members(std::string_view kind, const std::vector<std::string>& names,
                                  const ArchiveMembers& members);

// One conversion per bank and group: kind, header, body and sequence joined by ":".
std::string sound_cache_key(std::string_view kind, const SoundMembers& members);

// The converter output that an asset of a sound bank or music kind installs.
std::string sound_output_name(std::string_view kind, std::string_view path);

// 1 for "music-pcm-v1", 2 for "music-sequence-v2".
int music_variant(std::string_view kind);

// Index bytes to RGBA through a 1024-byte palette whose entry order swaps bits 3 and 4 of the index.
Bytes expand_palette(ByteView indices, ByteView palette);

}  // namespace tessavon::setup
