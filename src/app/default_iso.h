// The disc image setup proposes when none is given.
#pragma once

#include <filesystem>

namespace tessavon::setup {

// The first regular file among "sources/iso/Tessavon.iso" and "Tessavon.iso" in the executable's
// folder, its parent and the working folder, in absolute form; empty when there is none.
std::filesystem::path find_default_iso();

}  // namespace tessavon::setup
