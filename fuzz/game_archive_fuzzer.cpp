// A ".a" game archive split into its members.
#include "disc/game_archive.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] { parse_archive(ByteView(data, size)); });
}
