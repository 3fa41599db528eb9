// Finding the wizard's font files through fontconfig, in the families' order of preference.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessavon::setup::sdl_view {

struct FontFile {
    std::string family;  // the family fontconfig matched
    std::filesystem::path file;
    int index = 0;  // face index inside a collection
};

// Families tried after the wizard's own when none of those is installed: humanist sans families Debian and
// SteamOS ship, then whatever fontconfig calls sans-serif.
const std::vector<std::string>& fallback_families();

// The first of `families` that is installed, in the weight closest to `weight` (400 normal, 600 semibold).
std::optional<FontFile> find_font(const std::vector<std::string>& families, int weight);

// The first of `families`, then of the fallbacks, that is installed; fails with "No usable font is installed".
FontFile find_font_or_fallback(const std::vector<std::string>& families, int weight);

// Frees fontconfig's configuration and cache once every font has been found (the next lookup loads them again).
void release_font_lookup();

}  // namespace tessavon::setup::sdl_view
