// The sound bank converter: header and body, with the limits of an installation.
#include "bounded_limits.h"
#include "convert/sound_bank.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    const std::vector<Bytes> parts = fuzz::split_input(data, size, 2);
    return fuzz::run_parser([&] { convert_sound_bank(parts[0], parts[1], fuzz::bank_limits("bank.tsv")); });
}
