// Out-of-line parts of the bounded readers.
#include "core/bytes.h"

#include "core/error.h"

namespace tessavon::setup {

// Holds the shared bounds failure and the reader for fixed-width text fields.
void throw_out_of_bounds() { throw SetupError("Source data extent is out of bounds"); }

std::string fixed_string(ByteView view, std::uint64_t offset, std::uint64_t width) {
    ByteView field = subview(view, offset, width);
    // An empty field returns before its pointer reaches memchr. Otherwise text ends at the first
    // NUL, or fills the width.
    if (field.empty()) return {};
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(field.data(), 0, field.size()));
    std::uint64_t length = nul ? static_cast<std::uint64_t>(nul - field.data()) : field.size();
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

}  // namespace tessavon::setup
