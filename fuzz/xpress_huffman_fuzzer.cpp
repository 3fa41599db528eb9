// The XPRESS Huffman decoder, into an output of a size taken from the input.
#include "fuzz_input.h"
#include "package/compression_buffer.h"
#include "package/xpress_huffman.h"

// Decodes the input's leading bytes either through decompress_buffer or directly with
// decode_xpress_huffman, as one drawn bit decides.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    FuzzedDataProvider provider(data, size);
    const auto output_size = provider.ConsumeIntegralInRange<std::size_t>(0, 1 << 18);
    const bool framed = provider.ConsumeBool();
    const std::vector<std::uint8_t> stream = provider.ConsumeRemainingBytes<std::uint8_t>();
    return fuzz::run_parser([&] {
        if (framed) {
            decompress_buffer(stream, output_size);
        } else {
            // The direct call is given no separate size, so the buffer has its full length
            // beforehand, at most 262144 bytes.
            Bytes output(output_size);
            decode_xpress_huffman(stream, output);
        }
    });
}
