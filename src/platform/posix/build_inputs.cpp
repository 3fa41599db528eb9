// The build inputs, found through symbols that only the setup executable's generated objects define.
#include "platform/build_inputs.h"

// Weak, so that tests and tools link without them and see "no package" instead of a link error.
extern "C" {
extern const unsigned char tessavon_package_begin[] __attribute__((weak));
extern const unsigned char tessavon_package_end[] __attribute__((weak));
extern const char tessavon_elf_sha256[] __attribute__((weak));
}

namespace tessavon::setup::platform {

std::optional<ByteView> embedded_package() {
    if (tessavon_package_begin == nullptr || tessavon_package_end == nullptr) return std::nullopt;
    return ByteView(tessavon_package_begin, static_cast<std::uint64_t>(tessavon_package_end - tessavon_package_begin));
}

std::string supported_elf_sha256() { return tessavon_elf_sha256 == nullptr ? std::string() : tessavon_elf_sha256; }

}  // namespace tessavon::setup::platform
