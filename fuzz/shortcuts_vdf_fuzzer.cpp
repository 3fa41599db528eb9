// A Steam user's shortcuts.vdf: what reads must write back to the same bytes, since other programs' entries are
// kept through that.
#include <cstdlib>

#include "fuzz_input.h"
#include "install/binary_vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    if (size > fuzz::max_input) return 0;
    const ByteView input(data, size);
    return fuzz::run_parser([&] {
        const Bytes written = binary_vdf(parse_binary_vdf(input));
        if (written != to_bytes(input)) std::abort();
    });
}
