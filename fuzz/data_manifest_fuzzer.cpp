// The data manifest of an installation, verified against a folder holding one file.
#include "core/report.h"
#include "fuzz_input.h"
#include "install/verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    const std::filesystem::path folder = tessavon::setup::fuzz::scratch_folder("manifest") / "data";
    write_file(folder / "text" / "a.tsv", as_bytes("a\n"));
    write_file(folder / "manifest.json", ByteView(data, size));
    return fuzz::run_parser([&] { verify_installation(folder, Report()); });
}
