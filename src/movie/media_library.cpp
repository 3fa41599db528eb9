// The media library seam: object owners, codec set-up and error texts.
#include "movie/media_library.h"

extern "C" {
#include <libavutil/error.h>
}

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {

// Wraps FFmpeg set-up so that new objects come back in owning pointers and failures surface as
// SetupError: negative codes go through check_media with the name of the step, null results
// through require. The output deleter closes the file handle before freeing the context, since
// avformat_free_context does not close it, and skips this for formats flagged as working without a
// file.
void OutputFormatFree::operator()(AVFormatContext* context) const {
    if (context == nullptr) return;
    if (context->oformat != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
    avformat_free_context(context);
}

std::string media_file_url(const std::filesystem::path& path) {
    return "file:" + path_to_utf8(path);
}

std::string media_error_text(int code) {
    char text[64] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void throw_media_error(std::string_view step, int code) {
    throw SetupError(std::string(step) + ": " + media_error_text(code));
}

namespace {

// The codec is tested first because avcodec_alloc_context3 also accepts null and would return a
// context tied to no codec.
CodecContextPtr make_codec_context(const AVCodec* codec, const char* name) {
    require(codec != nullptr, std::string("Codec unavailable: ") + name);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    require(context != nullptr, "Cannot allocate codec");
    return context;
}

}  // namespace

CodecContextPtr make_decoder(const char* name) {
    return make_codec_context(avcodec_find_decoder_by_name(name), name);
}

CodecContextPtr make_encoder(const char* name) {
    return make_codec_context(avcodec_find_encoder_by_name(name), name);
}

// Settings such as thread count, sample rate and channel layout have to be on the context before
// this call.
void open_codec(AVCodecContext* context) {
    check_media(avcodec_open2(context, nullptr, nullptr), "Open codec");
}

FramePtr make_frame() {
    FramePtr frame(av_frame_alloc());
    require(frame != nullptr, "Cannot allocate video frame");
    return frame;
}

PacketPtr make_packet() {
    PacketPtr packet(av_packet_alloc());
    require(packet != nullptr, "Cannot allocate media packet");
    return packet;
}

void allocate_picture(AVFrame* frame, AVPixelFormat format, int width, int height) {
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // av_frame_get_buffer reads the format and size from the frame, so they are set first.
    check_media(av_frame_get_buffer(frame, 32), "Allocate picture planes");
}

}  // namespace tessavon::setup
