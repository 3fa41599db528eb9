// The voice bank converter: bank and streamed file, with the limits of an installation that installs a few lines.
#include "convert/voice_bank.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    const std::vector<Bytes> parts = fuzz::split_input(data, size, 2);
    OutputLimits limits = OutputLimits::bounded();
    for (std::uint32_t id = 0; id < 4096; id += 3) limits.allow(std::to_string(id) + ".wav", 1 << 20);
    return fuzz::run_parser([&] {
        convert_voice_bank(parts[0], parts[1], limits);
        // Unbounded too, as the recipe maker converts, on inputs small enough to stay small.
        if (size < 4096) convert_voice_bank(parts[0], parts[1]);
    });
}
