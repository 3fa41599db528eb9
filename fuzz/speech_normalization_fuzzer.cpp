// The speech projection tables taken from a boot executable.
#include "convert/speech_normalization.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] { convert_speech_normalization(ByteView(data, size)); });
}
