// Streamed audio through the dispatcher, its channel count and rate from the input.
#include "convert/convert_member.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    FuzzedDataProvider provider(data, size);
    const Json asset = {{"channels", provider.ConsumeIntegralInRange(0, 17)},
                        {"rate", provider.ConsumeIntegralInRange(0, 200000)}};
    const std::vector<std::uint8_t> source = provider.ConsumeRemainingBytes<std::uint8_t>();
    return fuzz::run_parser([&] { convert_member("stream-wav-v1", source, asset, 4 << 20); });
}
