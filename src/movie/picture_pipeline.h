// Decodes, digests and colour-converts a movie's pictures on a thread of its own, a few pictures ahead of the encoder.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "movie/color_conversion.h"
#include "movie/media_library.h"
#include "movie/movie_hash.h"
#include "movie/movie_picture.h"
#include "movie/sd3_container.h"

namespace tessavon::setup {

class PicturePipeline {
public:
    // Opens the decoders and allocates every picture on the calling thread, then starts decoding.
    PicturePipeline(const std::vector<MovieFrame>& frames, const MovieHeader& header, MovieHash& hash);
    // Stops the decoding thread and waits for it.
    ~PicturePipeline();
    PicturePipeline(const PicturePipeline&) = delete;
    PicturePipeline& operator=(const PicturePipeline&) = delete;

    // The next picture in frame order as the encoder takes it (YUV 4:2:0); rethrows a failure of its decoding.
    AVFrame* next();
    // Gives the picture of the last next() back for reuse.
    void release();
    // Waits until every picture was decoded and digested, rethrowing a failure.
    void wait_until_done();

private:
    static constexpr std::size_t slot_count = 3;

    void produce();
    void convert(const MovieFrame& frame, AVFrame* encode);

    const std::vector<MovieFrame>& frames_;
    MovieHash& hash_;
    MoviePictureState pictures_;
    FramePtr rgb_;
    std::array<FramePtr, slot_count> encode_;
    ScalerCache to_rgb_;
    ScalerCache to_yuv_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t produced_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t released_ = 0;
    bool finished_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace tessavon::setup
