// The SD3 movie container: its header, its frames and the layout they must have.
#include "fuzz_input.h"
#include "movie/sd3_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    const ByteView movie(data, size);
    return fuzz::run_parser([&] {
        const MovieHeader header = read_movie_header(movie);
        check_movie_layout(header, parse_movie(movie));
    });
}
