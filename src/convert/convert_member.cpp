// Placeholder until this part is built: every entry fails cleanly.
#include "convert/convert_member.h"
#include "core/error.h"

namespace tessavon::setup {

Bytes convert_member(std::string_view kind, ByteView, const Json&) { throw SetupError("Unsupported native conversion: " + std::string(kind)); }

}  // namespace tessavon::setup
