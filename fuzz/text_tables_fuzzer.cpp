// The four game text tables, the table chosen by the first byte, each within the limit of an installation.
#include "convert/text_tables.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    if (size == 0) return 0;
    const ByteView source(data + 1, size - 1);
    const std::uint64_t limit = 1 << 20;
    return fuzz::run_parser([&] {
        switch (data[0] % 4) {
            case 0:
                convert_speech_vocabulary(source, limit);
                break;
            case 1:
                convert_motion_sounds(source, limit);
                break;
            case 2:
                convert_inventory(source, limit);
                break;
            default:
                convert_interactions(source, limit);
        }
    });
}
