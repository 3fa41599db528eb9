// The font converter: atlas and glyph table.
#include "convert/font.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] { convert_font(ByteView(data, size)); });
}
