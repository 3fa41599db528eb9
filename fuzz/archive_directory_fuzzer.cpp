// The game's archive directory (OS.FAT), its files placed in an OS.SNP of the input's own size.
#include "disc/archive_directory.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] {
        index_archive_directory(ByteView(data, size), Extent{1 << 20, 64 << 20}, std::uint64_t{65} << 20);
    });
}
