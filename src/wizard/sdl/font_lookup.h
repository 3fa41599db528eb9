// Finding font files through fontconfig: the families the layout names, and fonts for characters the
// built-in font lacks.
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

// The first of `families` that is installed, in the weight closest to `weight` (400 normal, 600 semibold).
std::optional<FontFile> find_font(const std::vector<std::string>& families, int weight);

// An installed font that has the character, as close to a sans-serif face of `weight` as fontconfig finds;
// none when no installed font has it (or fontconfig has no configuration).
std::optional<FontFile> find_font_for(char32_t character, int weight);

// Frees fontconfig's configuration and cache once every font has been found (the next lookup loads them again).
void release_font_lookup();

}  // namespace tessavon::setup::sdl_view
