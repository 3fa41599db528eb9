// Decodes BMP files with FFmpeg's own "bmp" decoder, an independent reader of what we write.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tessavon::setup::testing {

// Carries one picture out of FFmpeg's BMP decoder as plain rows and a palette, copied so that
// nothing refers to the frame after decode_bmp_with_ffmpeg returns. The whole file goes in as a
// single packet, and a missing decoder or frame fails the running test and returns an empty
// picture.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::string pixel_format;
    // Top row first: 4 bytes per pixel for packed formats, 1 index per pixel for "pal8".
    std::vector<Bytes> rows;
    std::array<std::uint32_t, 256> palette{};  // "pal8" only, as 0xAARRGGBB
};

inline DecodedPicture decode_bmp_with_ffmpeg(const Bytes& file) {
    DecodedPicture picture;
    const AVCodec* codec = avcodec_find_decoder_by_name("bmp");
    EXPECT_NE(codec, nullptr);
    // EXPECT_NE records the failure but carries on, so the null codec needs its own return.
    if (!codec) return picture;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    EXPECT_EQ(avcodec_open2(context.get(), codec, nullptr), 0);
    // av_new_packet adds the zeroed padding that decoders may read past the end of the data.
    EXPECT_EQ(av_new_packet(packet.get(), static_cast<int>(file.size())), 0);
    std::copy(file.begin(), file.end(), packet->data);
    EXPECT_EQ(avcodec_send_packet(context.get(), packet.get()), 0);
    int received = avcodec_receive_frame(context.get(), frame.get());
    EXPECT_EQ(received, 0);
    if (received != 0) return picture;
    picture.width = frame->width;
    picture.height = frame->height;
    auto format = static_cast<AVPixelFormat>(frame->format);
    picture.pixel_format = av_get_pix_fmt_name(format);
    int bytes_per_pixel = format == AV_PIX_FMT_PAL8 ? 1 : 4;
    for (int y = 0; y < frame->height; ++y) {
        // The distance between rows is linesize, which can exceed the row's own bytes or be
        // negative, hence the signed offset.
        const std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        picture.rows.emplace_back(row, row + frame->width * bytes_per_pixel);
    }
    // FFmpeg keeps the palette of a paletted frame in data[1]: 256 entries of 4 bytes, 1024 in
    // all.
    if (format == AV_PIX_FMT_PAL8) std::memcpy(picture.palette.data(), frame->data[1], 1024);
    return picture;
}

}  // namespace tessavon::setup::testing
