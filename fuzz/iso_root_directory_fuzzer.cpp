// The ISO 9660 root directory of a disc image.
#include "disc/iso_root_directory.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] { index_root_directory(ByteView(data, size)); });
}
