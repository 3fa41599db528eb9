// Placeholder until this part is built: every entry fails cleanly.
#include "install/verification.h"
#include "core/error.h"

namespace tessavon::setup {

Json verify_installation(const std::filesystem::path&, const Report&) { throw SetupError("Installation verification is not available yet"); }

}  // namespace tessavon::setup
