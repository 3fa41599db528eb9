// A whole disc image through the Disc class: volume descriptors, root directory, boot executable, archive store.
// TESSAVON_FUZZ_ELF_SHA256 names the executable to accept (the demo disc's, set by fuzz/run_fuzzers.sh), so that
// mutations of everything else reach the archive store.
#include <cstdlib>

#include "disc/disc.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    static const std::string accepted =
        std::getenv("TESSAVON_FUZZ_ELF_SHA256") ? std::getenv("TESSAVON_FUZZ_ELF_SHA256") : "";
    const std::filesystem::path image = fuzz::scratch_folder("disc") / "image.iso";
    write_file(image, ByteView(data, size));
    return fuzz::run_parser([&] {
        Disc disc(image, accepted);
        for (const auto& [path, extent] : disc.archive_files()) disc.read_archive_file(path);
    });
}
