// The music converter, both variants: sequence, header and body, with the limits of an installation.
#include "bounded_limits.h"
#include "convert/music.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    if (size == 0) return 0;
    const int variant = 1 + data[0] % 2;
    const std::vector<Bytes> parts = fuzz::split_input(data + 1, size - 1, 3);
    return fuzz::run_parser(
        [&] { convert_music(parts[0], parts[1], parts[2], variant, fuzz::bank_limits("sequence.tsv")); });
}
