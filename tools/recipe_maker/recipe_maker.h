// The recipe maker: an asset plan plus the disc image it describes give the complete install recipe.
#pragma once

#include <filesystem>

#include "core/json.h"
#include "disc/disc.h"

namespace tessavon::setup {

// The plan with "bytes" and "sha256" inserted after "member" in every asset, each computed by the
// installation's own routing and converters, so the installer reproduces exactly what it lists. Movie assets
// get their source member's size and digest (the installation records the produced files' real values
// instead) and "source_sha256" when the plan has none.
Json make_recipe(const Json& plan, Disc& disc);

// Reads the plan, opens the disc against the plan's "source"."elf_sha256" and writes the recipe.
void make_recipe_file(const std::filesystem::path& plan, const std::filesystem::path& iso,
                      const std::filesystem::path& out);

}  // namespace tessavon::setup
