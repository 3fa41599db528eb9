// Chooses the decoding path of each movie picture and runs it through the media library.
#include "movie/movie_picture.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/error.h"
#include "movie/ipu_to_mpeg2.h"

namespace tessavon::setup {

// Turns a frame's IPU payload into a planar YUV picture by one of three routes.
// decode_movie_picture gives a VSF1 payload whole to the picture decoder, a VSF2 payload with no
// matrix in force to the strip route, and other VSF2 payloads to the MPEG-2 decoder after
// ipu_to_mpeg2 has rewrapped them. The result is a frame owned by the state, either decoded or
// assembled, and the next call may overwrite it. Decoders and frames must be ready beforehand, and
// pictures must come in movie order because the matrix carries over.
void open_picture_decoders(MoviePictureState& state, std::uint32_t width, std::uint32_t height) {
    state.width = width;
    state.height = height;
    state.strip_decoder = make_decoder("ipu");
    state.picture_decoder = make_decoder("ipu");
    state.mpeg2_decoder = make_decoder("mpeg2video");
    // The IPU decoders cannot learn the size from their packets, so it is set before opening. The
    // MPEG-2 decoder reads it from the sequence header.
    state.strip_decoder->width = static_cast<int>(width);
    state.strip_decoder->height = 16;
    state.picture_decoder->width = static_cast<int>(width);
    state.picture_decoder->height = static_cast<int>(height);
    open_codec(state.strip_decoder.get());
    open_codec(state.picture_decoder.get());
    open_codec(state.mpeg2_decoder.get());
}

void allocate_picture_frames(MoviePictureState& state) {
    state.decoded = make_frame();
    state.assembled = make_frame();
    allocate_picture(state.assembled.get(), AV_PIX_FMT_YUV420P, static_cast<int>(state.width),
                     static_cast<int>(state.height));
}

void decode_packet(AVCodecContext* decoder, ByteView bytes, AVFrame* picture, bool drain) {
    PacketPtr packet = make_packet();
    // Packet sizes are ints and padding is added on top, so a size that would overflow becomes -1
    // and is reported as an invalid argument.
    int size = bytes.size() <= INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE ? static_cast<int>(bytes.size()) : -1;
    check_media(size < 0 ? AVERROR(EINVAL) : av_new_packet(packet.get(), size), "Allocate movie packet");
    if (size > 0) std::memcpy(packet->data, bytes.data(), bytes.size());
    check_media(avcodec_send_packet(decoder, packet.get()), "Decode movie packet");
    int received = avcodec_receive_frame(decoder, picture);
    // An MPEG-2 decoder may hold a picture back until the next one arrives. Ending the stream
    // releases it, but the decoder then takes no more packets until it is flushed.
    if (received == AVERROR(EAGAIN) && drain) {
        check_media(avcodec_send_packet(decoder, nullptr), "Drain picture decoder");
        received = avcodec_receive_frame(decoder, picture);
    }
    check_media(received, "Read decoded movie picture");
}

namespace {

bool all_zero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Rows are copied singly because the two frames can have different line sizes. first_row counts
// rows of the given plane, not of the whole picture.
void copy_rows(const AVFrame* from, int plane, AVFrame* to, int first_row, int rows, int row_bytes) {
    for (int r = 0; r < rows; ++r) {
        std::memcpy(to->data[plane] + static_cast<std::ptrdiff_t>(first_row + r) * to->linesize[plane],
                    from->data[plane] + static_cast<std::ptrdiff_t>(r) * from->linesize[plane], row_bytes);
    }
}

// Each 16-row band is its own IPU packet: the picture flags byte, the strip and its terminator.
AVFrame* decode_default_picture(ByteView payload, MoviePictureState& state) {
    std::uint32_t total_size = read_u32le(payload, 0);
    // The body size leaves out 16 bytes of the payload: 1000 bytes in all go with a total of 1000
    // and a body of 984.
    std::uint32_t body_size = read_u32le(payload, 4);
    std::uint32_t flags = read_u32le(payload, 8);
    bool supported = total_size == payload.size() && std::uint64_t{body_size} + 16 == payload.size() &&
                     (flags == 0x60 || flags == 0x62);
    require(supported, "Unsupported default IPU picture");
    check_media(av_frame_make_writable(state.assembled.get()), "Reuse picture planes");

    AVFrame* strip = state.decoded.get();
    int width = static_cast<int>(state.width);
    std::uint64_t pos = vsf2_descriptor_bytes;
    // A height of 448 gives 28 strips.
    for (std::uint32_t s = 0; s < state.height / 16; ++s) {
        std::uint64_t terminator = find_strip_terminator(payload, pos);
        require(terminator < payload.size(), "Missing movie strip terminator");
        // The four terminator bytes belong to the strip: from position 16 with a terminator at
        // 300, the length is 288 and the next strip starts at 304.
        std::uint64_t length = terminator + 4 - pos;
        ByteView strip_bytes = subview(payload, pos, length);
        state.strip_packet.resize(length + 1);
        state.strip_packet[0] = static_cast<std::uint8_t>(flags);
        std::copy(strip_bytes.begin(), strip_bytes.end(), state.strip_packet.begin() + 1);
        decode_packet(state.strip_decoder.get(), state.strip_packet, strip, false);
        require(strip->format == AV_PIX_FMT_YUV420P && strip->width == width && strip->height == 16,
                "Unexpected IPU picture format");
        copy_rows(strip, 0, state.assembled.get(), static_cast<int>(s) * 16, 16, width);
        // Chroma has half the width and half the rows, so strip 3 starts at luma row 48 but at
        // chroma row 24.
        copy_rows(strip, 1, state.assembled.get(), static_cast<int>(s) * 8, 8, width / 2);
        copy_rows(strip, 2, state.assembled.get(), static_cast<int>(s) * 8, 8, width / 2);
        av_frame_unref(strip);
        pos += length;
    }
    // Only zero bytes may follow the last strip; anything else means that the strips did not
    // account for the payload.
    require(all_zero(subview(payload, pos, payload.size() - pos)), "Nonzero picture padding");
    return state.assembled.get();
}

AVFrame* decode_matrix_picture(ByteView payload, MoviePictureState& state) {
    Bytes stream = ipu_to_mpeg2(payload, state.width, state.height, state.intra_matrix);
    decode_packet(state.mpeg2_decoder.get(), stream, state.decoded.get(), true);
    // The next picture is a stream of its own, with its own sequence header.
    avcodec_flush_buffers(state.mpeg2_decoder.get());
    return state.decoded.get();
}

}  // namespace

AVFrame* decode_movie_picture(const MovieFrame& frame, MoviePictureState& state) {
    if (auto it = frame.find("VSF1"); it != frame.end()) {
        decode_packet(state.picture_decoder.get(), it->second, state.decoded.get(), false);
        return state.decoded.get();
    }
    ByteView payload = frame.at("VSF2");
    // Once a matrix is stored, later pictures take the MPEG-2 route even if this field is zero,
    // since that matrix still applies to them.
    if (state.intra_matrix.empty() && read_u32le(payload, 12) == 0) return decode_default_picture(payload, state);
    return decode_matrix_picture(payload, state);
}

}  // namespace tessavon::setup
