// Decoding one movie picture: default pictures strip by strip, matrix pictures through MPEG-2.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "movie/media_library.h"
#include "movie/sd3_container.h"

namespace tessavon::setup {

// The picture state of one movie: its decoders, its two picture frames and the latest carried matrix.
struct MoviePictureState {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    CodecContextPtr strip_decoder;    // "ipu", one 16-row band
    CodecContextPtr picture_decoder;  // "ipu", the whole picture
    CodecContextPtr mpeg2_decoder;    // "mpeg2video"
    FramePtr decoded;                 // filled by any decoder, released by the caller after use
    FramePtr assembled;               // the default pictures' strips, YUV 4:2:0
    Bytes intra_matrix;               // empty until a picture carries one
    Bytes strip_packet;               // reused for every strip
};

// Looks up, sizes and opens the three decoders, in the order strip, picture, MPEG-2.
void open_picture_decoders(MoviePictureState& state, std::uint32_t width, std::uint32_t height);

// Allocates the decoded-picture frame and the assembled picture (YUV 4:2:0, rows aligned to 32 bytes).
void allocate_picture_frames(MoviePictureState& state);

// Sends one packet and receives one picture (or audio frame); `drain` ends the stream when more input is wanted.
void decode_packet(AVCodecContext* decoder, ByteView bytes, AVFrame* picture, bool drain);

// The decoded picture (YUV 4:2:0 planar) of a frame that holds "VSF1" or "VSF2".
AVFrame* decode_movie_picture(const MovieFrame& frame, MoviePictureState& state);

}  // namespace tessavon::setup
