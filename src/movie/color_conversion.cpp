// Picture-to-RGB and RGB-to-YUV conversion with the library's default colour space and range.
#include "movie/color_conversion.h"

#include "core/error.h"

namespace tessavon::setup {

void convert_picture(ScalerCache& cache, const AVFrame* source, AVFrame* target) {
    // The cached-context call frees the old scaler itself when it has to make a new one.
    cache.scaler.reset(sws_getCachedContext(cache.scaler.release(), source->width, source->height,
                                            static_cast<AVPixelFormat>(source->format), target->width, target->height,
                                            static_cast<AVPixelFormat>(target->format), SWS_BILINEAR, nullptr, nullptr,
                                            nullptr));
    require(cache.scaler != nullptr, "Cannot create color converter");
    int rows = sws_scale(cache.scaler.get(), source->data, source->linesize, 0, source->height, target->data,
                         target->linesize);
    require(rows == target->height, "Cannot convert picture");
}

}  // namespace tessavon::setup
