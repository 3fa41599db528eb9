// Placeholder until this part is built: every entry fails cleanly.
#include "install/shortcuts.h"
#include "core/error.h"

namespace tessavon::setup {

std::vector<std::string> create_shortcuts(const std::filesystem::path&, bool, bool) { throw SetupError("Shortcuts are not available yet"); }

}  // namespace tessavon::setup
