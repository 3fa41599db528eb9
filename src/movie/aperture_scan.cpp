// Decodes the converted movie and measures the rows that stay dark in every picture.
#include "movie/aperture_scan.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "movie/color_conversion.h"
#include "movie/media_library.h"

namespace tessavon::setup {
namespace {

// Decodes the video track of a written MP4 and finds how many rows can be cut from its top and
// bottom. scan_aperture feeds packets to the decoder, receive_pictures turns each decoded picture
// into RGB and lowers the shared result to the smallest margin seen, and aperture_crop makes the
// final crop from it. One picture with content near an edge is therefore enough to shrink the crop
// for the whole movie.
constexpr std::uint8_t dark_limit = 8;

bool row_is_dark(const std::uint8_t* row, std::uint32_t bytes) {
    // The limit is inclusive and applies to each colour byte alone: a pixel of 8, 8, 8 is dark,
    // one of 0, 0, 9 makes the row bright.
    return std::all_of(row, row + bytes, [](std::uint8_t b) { return b <= dark_limit; });
}

struct ApertureScan {
    std::uint32_t width;
    std::uint32_t height;
    CodecContextPtr decoder;
    FramePtr decoded;
    FramePtr rgb;
    ScalerCache scaler;
    std::uint32_t result;
    std::uint64_t pictures = 0;

    bool settled() const { return result < height && aperture_crop_is_settled(result, height); }

    // Takes every picture the decoder has ready; a failing receive only ends this round.
    void receive_pictures() {
        while (!settled() && avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
            convert_picture(scaler, decoded.get(), rgb.get());
            ++pictures;
            if (auto margin = picture_margin(rgb->data[0], rgb->linesize[0], width, height)) {
                result = std::min(result, *margin);
            }
            av_frame_unref(decoded.get());
        }
    }
};

}  // namespace

std::optional<std::uint32_t> picture_margin(const std::uint8_t* rgb, int row_stride, std::uint32_t width,
                                            std::uint32_t height) {
    // Rows are stepped by the stride, which may include padding; the dark test covers just the
    // width * 3 picture bytes.
    auto row = [&](std::uint32_t y) { return rgb + static_cast<std::ptrdiff_t>(y) * row_stride; };
    std::uint32_t top = 0;
    while (top < height && row_is_dark(row(top), width * 3)) ++top;
    if (top == height) return std::nullopt;
    // This walk needs no lower bound, because row `top` is known to be bright and stops it.
    std::uint32_t last = height - 1;
    while (row_is_dark(row(last), width * 3)) --last;
    // With height 480, first bright row 60 and last bright row 429, the margins are 60 and 50, and
    // 50 is returned.
    return std::min(top, height - 1 - last);
}

// Two dark rows are kept as a border, and margins up to 2 are handled first so the unsigned
// subtraction cannot wrap. For height 480 the accepted crops are 15 to 120: margin 60 gives 58,
// margin 16 gives 14 and so 0.
std::uint32_t aperture_crop(std::uint32_t smallest_margin, std::uint32_t height) {
    std::uint32_t crop = smallest_margin == height || smallest_margin <= 2 ? 0 : smallest_margin - 2;
    // Thin bands are encoder noise and very wide ones are dark scenes, not letterboxing.
    if (crop < height / 32 || crop > height / 4) crop = 0;
    return crop;
}

bool aperture_crop_is_settled(std::uint32_t smallest_margin, std::uint32_t height) {
    return smallest_margin <= 2 || smallest_margin - 2 < height / 32;
}

// The crop must not exceed half the height, or the subtraction wraps; aperture_crop keeps it
// within a quarter. 640 by 480 with crop 58 gives the second line "640 480 0 58 640 364".
std::string aperture_text(std::uint32_t width, std::uint32_t height, std::uint32_t crop) {
    return "tessavon-aperture-1\n" + std::to_string(width) + " " + std::to_string(height) + " 0 " +
           std::to_string(crop) + " " + std::to_string(width) + " " + std::to_string(height - 2 * crop) + "\n";
}

std::uint32_t scan_aperture(const std::filesystem::path& mp4_path, std::uint32_t width, std::uint32_t height) {
    std::string path = media_file_url(mp4_path);
    AVFormatContext* opened = nullptr;
    check_media(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), "Open movie aperture scan");
    InputFormatPtr input(opened);
    check_media(avformat_find_stream_info(input.get(), nullptr), "Read movie tracks");
    int track = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check_media(track, "Find video track");

    ApertureScan scan{width, height, make_decoder("h264"), nullptr, nullptr, {}, height};
    check_media(avcodec_parameters_to_context(scan.decoder.get(), input->streams[track]->codecpar),
                "Read aperture decoder parameters");
    // Several decoding threads give the same pictures sooner; a damaged picture then fails at a later send or
    // at the drain instead of at its own send.
    scan.decoder->thread_count = 4;
    open_codec(scan.decoder.get());
    PacketPtr packet = make_packet();
    scan.decoded = make_frame();
    scan.rgb = make_frame();
    allocate_picture(scan.rgb.get(), AV_PIX_FMT_RGB24, static_cast<int>(width), static_cast<int>(height));

    // Once a picture's content comes closer to an edge than a band may, the movie has no band, whatever the
    // pictures after it hold: the rest is not decoded. Most movies end their scan with their first picture.
    while (!scan.settled() && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == track) {
            int sent = avcodec_send_packet(scan.decoder.get(), packet.get());
            av_packet_unref(packet.get());
            check_media(sent, "Scan aperture picture");
            scan.receive_pictures();
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!scan.settled()) {
        check_media(avcodec_send_packet(scan.decoder.get(), nullptr), "Drain aperture scan");
        scan.receive_pictures();
    }

    require(scan.pictures != 0, "Empty converted movie");
    return aperture_crop(scan.result, height);
}

}  // namespace tessavon::setup
