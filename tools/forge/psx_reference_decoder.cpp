// FFmpeg's "adpcm_psx" decoder, an independent decoder of the ADPCM we read and write.
#include "forge/psx_reference_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <stdexcept>
#include <string>

namespace tessavon::setup::forge {
namespace {

// Decodes ADPCM packets through FFmpeg into interleaved 16-bit samples. The constructor opens the
// codec once, and each decode call reuses the same context, packet and frame, resetting the codec
// first so that calls do not influence each other. FFmpeg reports failure as a negative code,
// which check turns into an exception naming the step.
void check(int code, const char* step) {
    if (code >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(std::string(step) + ": " + text);
}

}  // namespace

PsxReferenceDecoder::PsxReferenceDecoder(int channels, int block_align) : channels_(channels) {
    const AVCodec* codec = avcodec_find_decoder_by_name("adpcm_psx");
    if (!codec) throw std::runtime_error("FFmpeg has no adpcm_psx decoder");
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // A constructor that throws never reaches the destructor, so whatever was allocated has to be
    // released here, and again if opening fails.
    if (!context_ || !packet_ || !frame_) {
        release();
        throw std::bad_alloc();
    }
    // The decoder reads these settings while it opens, so they must be in place before
    // avcodec_open2.
    av_channel_layout_default(&context_->ch_layout, channels);
    context_->sample_rate = 48000;
    context_->block_align = block_align;
    int opened = avcodec_open2(context_, codec, nullptr);
    if (opened < 0) {
        release();
        check(opened, "Open adpcm_psx");
    }
}

PsxReferenceDecoder::~PsxReferenceDecoder() {
    release();
}

// The FFmpeg free functions accept null pointers and reset them to null, so this works on a partly
// built object.
void PsxReferenceDecoder::release() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

void PsxReferenceDecoder::decode(ByteView adpcm, std::vector<std::int16_t>& out) {
    if (adpcm.empty()) return;
    avcodec_flush_buffers(context_);  // every packet starts from silence, as our decoder does
    check(av_new_packet(packet_, static_cast<int>(adpcm.size())), "Allocate packet");
    std::memcpy(packet_->data, adpcm.data(), adpcm.size());
    // The result is checked only after the unref, so that a failed send does not leave the packet
    // holding its buffer.
    int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    check(sent, "Send ADPCM packet");
    while (avcodec_receive_frame(context_, frame_) == 0) {
        std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(frame_->nb_samples) * channels_);
        // Taken after the resize, which may move the storage.
        std::int16_t* interleaved = out.data() + at;
        if (channels_ == 1) {
            std::memcpy(interleaved, frame_->extended_data[0], sizeof(std::int16_t) * frame_->nb_samples);
        } else {
            // FFmpeg gives one plane per channel. In stereo, sample 5 of channel 1 lands at index
            // 11 of this frame's part.
            for (int c = 0; c < channels_; ++c) {
                const auto* plane = reinterpret_cast<const std::int16_t*>(frame_->extended_data[c]);
                for (int s = 0; s < frame_->nb_samples; ++s) interleaved[s * channels_ + c] = plane[s];
            }
        }
        av_frame_unref(frame_);
    }
}

std::vector<std::int16_t> PsxReferenceDecoder::decode(ByteView adpcm) {
    std::vector<std::int16_t> out;
    decode(adpcm, out);
    return out;
}

}  // namespace tessavon::setup::forge
