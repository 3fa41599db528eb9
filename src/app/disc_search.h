// Finds the user's disc image when it is not under the names find_default_iso looks for: any "*.iso" file in
// the places a player keeps one, the first that is the supported disc.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessavon::setup {

inline constexpr std::size_t max_disc_candidates = 64;

// In order: the setup executable's folder, its parent, the working folder, Downloads, the desktop, the home
// folder, and the top folder of each drive; each once.
std::vector<std::filesystem::path> disc_search_folders();

// The first file whose name ends in ".iso" in any letter case, directly in one of `folders` (in their order;
// within a folder the names holding "tessavon" in any letter case first, each group by name), for which `check`
// does not throw; at most max_disc_candidates files are checked. In absolute form; empty when none is the disc. Folders
// that cannot be read are passed over.
std::filesystem::path find_supported_disc(const std::vector<std::filesystem::path>& folders,
                                          const std::function<void(const std::filesystem::path&)>& check);

// find_default_iso(), else the supported disc among the search folders' images, each opened as a Disc that
// must have this boot executable digest (the build's own, for setup).
std::filesystem::path propose_disc_image(const std::string& expected_elf_sha256);

}  // namespace tessavon::setup
