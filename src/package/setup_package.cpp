// Placeholder until this part is built: every entry fails cleanly.
#include "package/setup_package.h"
#include "core/error.h"

namespace tessavon::setup {

SetupPackage::SetupPackage() { throw SetupError("The setup package is not available yet"); }
SetupPackage::SetupPackage(ByteView) { throw SetupError("The setup package is not available yet"); }
Bytes SetupPackage::extract(const std::string&) const { throw SetupError("The setup package is not available yet"); }
std::optional<std::string> installed_name(const std::string&, Platform) { throw SetupError("The setup package is not available yet"); }

}  // namespace tessavon::setup
