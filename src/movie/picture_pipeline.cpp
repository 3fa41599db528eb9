// The picture side of the movie pipeline, overlapped with encoding so the encoder never waits long for a picture.
#include "movie/picture_pipeline.h"

#include "core/error.h"

namespace tessavon::setup {

// Decodes pictures on a background thread while the caller encodes them, passing them through a
// ring of slot_count frames. Under mutex_, produced_ counts filled slots, taken_ those handed out
// by next and released_ those given back, so released_ must not pass taken_. The caller pairs each
// next with a release, then calls wait_until_done before finishing the hash, which the thread
// updates without a lock. The thread starts last, when the frames it uses exist.
PicturePipeline::PicturePipeline(const std::vector<MovieFrame>& frames, const MovieHeader& header, MovieHash& hash)
    : frames_(frames), hash_(hash) {
    int width = static_cast<int>(header.width);
    int height = static_cast<int>(header.height);
    open_picture_decoders(pictures_, header.width, header.height);
    pictures_.decoded = make_frame();
    pictures_.assembled = make_frame();
    rgb_ = make_frame();
    for (FramePtr& encode : encode_) encode = make_frame();
    allocate_picture(pictures_.assembled.get(), AV_PIX_FMT_YUV420P, width, height);
    allocate_picture(rgb_.get(), AV_PIX_FMT_RGB24, width, height);
    for (FramePtr& encode : encode_) allocate_picture(encode.get(), AV_PIX_FMT_YUV420P, width, height);
    thread_ = std::thread([this] { produce(); });
}

PicturePipeline::~PicturePipeline() {
    {
        // The producer may be waiting for a free slot, and without this signal the join would not
        // return. A picture being converted is completed first.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PicturePipeline::convert(const MovieFrame& frame, AVFrame* encode) {
    AVFrame* picture = decode_movie_picture(frame, pictures_);
    require(
        picture->width == static_cast<int>(pictures_.width) && picture->height == static_cast<int>(pictures_.height),
        "Movie picture dimensions changed");
    check_media(av_frame_make_writable(rgb_.get()), "Reuse RGB picture");
    convert_picture(to_rgb_, picture, rgb_.get());
    for (std::uint32_t y = 0; y < pictures_.height; ++y) {
        // Rows can be padded, so only the pixels are hashed: 640 pixels give 1920 bytes, whatever
        // the line size.
        hash_.add(ByteView(rgb_->data[0] + static_cast<std::ptrdiff_t>(y) * rgb_->linesize[0], pictures_.width * 3));
    }
    check_media(av_frame_make_writable(encode), "Reuse encoded picture");
    convert_picture(to_yuv_, rgb_.get(), encode);
    av_frame_unref(pictures_.decoded.get());
}

void PicturePipeline::produce() {
    try {
        for (const MovieFrame& frame : frames_) {
            if (movie_picture_tag(frame) == nullptr) continue;
            std::uint64_t slot;
            {
                std::unique_lock lock(mutex_);
                // If slot_count were 3, then 5 produced and 2 released would mean a full ring; a
                // third release frees slot 2 for picture 5.
                changed_.wait(lock, [&] { return stop_ || produced_ - released_ < slot_count; });
                if (stop_) return;
                slot = produced_ % slot_count;
            }
            convert(frame, encode_[slot].get());
            {
                std::lock_guard lock(mutex_);
                ++produced_;
            }
            changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        // An exception leaving the thread would end the process, so it is kept for the caller's
        // thread.
        failure_ = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        // Set after a failure too, or next and wait_until_done would wait forever.
        finished_ = true;
    }
    changed_.notify_all();
}

AVFrame* PicturePipeline::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return produced_ > taken_ || finished_; });
    // Pictures decoded before a failure are still encoded first, as they would be one by one.
    if (produced_ > taken_) return encode_[taken_++ % slot_count].get();
    if (failure_) std::rethrow_exception(failure_);
    throw SetupError("Movie picture is missing");
}

void PicturePipeline::release() {
    {
        std::lock_guard lock(mutex_);
        ++released_;
    }
    changed_.notify_all();
}

void PicturePipeline::wait_until_done() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_; });
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace tessavon::setup
