// The three texture converters, the picture size taken from the input.
#include "convert/texture.h"
#include "fuzz_input.h"

// Feeds one converter per input, with a width and height drawn separately from the pixel bytes, so
// the two can disagree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    FuzzedDataProvider provider(data, size);
    const int kind = provider.ConsumeIntegralInRange(0, 2);
    const auto width = provider.ConsumeIntegralInRange<std::uint32_t>(0, 1024);
    const auto height = provider.ConsumeIntegralInRange<std::uint32_t>(0, 1024);
    // The numbers come off the end of the input, one byte and twice two, so 100 bytes leave the
    // first 95.
    const std::vector<std::uint8_t> source = provider.ConsumeRemainingBytes<std::uint8_t>();
    return fuzz::run_parser([&] {
        if (kind == 0) convert_rgb16_texture(source, width, height);
        if (kind == 1) convert_rgba_texture(source, width, height);
        if (kind == 2) convert_indexed_texture(source, width, height);
    });
}
