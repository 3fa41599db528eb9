// Colour conversion between frames through a cached bilinear scaler.
#pragma once

#include "movie/media_library.h"

namespace tessavon::setup {

// One cached scaler; it is created on first use and kept while sizes and formats stay the same.
struct ScalerCache {
    ScalerPtr scaler;
};

// Scales every row of `source` into `target` ("Cannot create color converter", "Cannot convert picture").
void convert_picture(ScalerCache& cache, const AVFrame* source, AVFrame* target);

}  // namespace tessavon::setup
