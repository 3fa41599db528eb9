// The font files' bytes, between the symbols the build's generated assembly places around them.
#include "wizard/sdl/embedded_fonts.h"

extern "C" {
extern const unsigned char tessavon_font_regular_begin[];
extern const unsigned char tessavon_font_regular_end[];
extern const unsigned char tessavon_font_semibold_begin[];
extern const unsigned char tessavon_font_semibold_end[];
}

namespace tessavon::setup::sdl_view {

EmbeddedFont embedded_font(int weight) {
    if (weight >= 600)
        return {tessavon_font_semibold_begin,
                static_cast<std::size_t>(tessavon_font_semibold_end - tessavon_font_semibold_begin)};
    return {tessavon_font_regular_begin,
            static_cast<std::size_t>(tessavon_font_regular_end - tessavon_font_regular_begin)};
}

}  // namespace tessavon::setup::sdl_view
