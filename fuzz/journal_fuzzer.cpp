// The transaction journal that an interrupted installation leaves, recovered in a folder of its own.
#include "fuzz_input.h"
#include "install/transaction_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    const std::filesystem::path folder = tessavon::setup::fuzz::scratch_folder("journal") / "game";
    write_file(folder / "data" / "kept.bin", as_bytes("kept"));
    write_file(folder / ".tessavon-setup.journal", ByteView(data, size));
    return fuzz::run_parser([&] { recover_interrupted_installation(folder); });
}
