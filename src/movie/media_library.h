// Owners of the media library's objects and the one way its failures become SetupError.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace tessavon::setup {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct InputFormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Closes the file (when the muxer opened one) before freeing the context.
struct OutputFormatFree {
    void operator()(AVFormatContext* context) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatClose>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;

// The library's name for a local file: "file:" and the UTF-8 path, so no part of a path can choose another
// protocol (a folder named "pipe:1" or "http:" stays a folder).
std::string media_file_url(const std::filesystem::path& path);

// The library's text for an error code, through its 64-byte error-string buffer.
std::string media_error_text(int code);

// SetupError(step + ": " + the library's text for `code`).
[[noreturn]] void throw_media_error(std::string_view step, int code);

inline void check_media(int code, std::string_view step) {
    if (code < 0) throw_media_error(step, code);
}

// Lookup by name and context allocation: "Codec unavailable: " + name, "Cannot allocate codec".
CodecContextPtr make_decoder(const char* name);
CodecContextPtr make_encoder(const char* name);

// "Open codec" + library error.
void open_codec(AVCodecContext* context);

// "Cannot allocate video frame" and "Cannot allocate media packet".
FramePtr make_frame();
PacketPtr make_packet();

// Gives a frame picture planes of the given format and size, rows aligned to 32 bytes ("Allocate picture planes").
void allocate_picture(AVFrame* frame, AVPixelFormat format, int width, int height);

}  // namespace tessavon::setup
