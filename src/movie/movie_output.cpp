// Encoding pictures and sound into the movie's MP4 file.
#include "movie/movie_output.h"

#include <string_view>

extern "C" {
#include <libavutil/opt.h>
}

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {
namespace {

// Builds an MP4 with H.264 video and, when the movie has channels, AAC sound through FFmpeg's
// libraries. open_movie_output creates the container, then the encoders with their tracks, then
// the header, which needs the tracks to exist. After that, pictures go to encode_and_write, while
// feed_audio cuts the PCM into frames and sends them down the same path. Both encoders must be
// flushed with a null frame before finish_movie_output writes the trailer and closes the file.
constexpr int movie_sample_rate = 48000;

// MP4 keeps the codec setup data in its header instead of in the packets. The flag works only if
// set before the encoder is opened.
void set_global_header(const MovieOutput& output, AVCodecContext* encoder) {
    if (output.container->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

void create_container(MovieOutput& output, const std::filesystem::path& mp4_path) {
    std::string path = media_file_url(mp4_path);
    AVFormatContext* created = nullptr;
    check_media(avformat_alloc_output_context2(&created, nullptr, "mp4", path.c_str()), "Create MP4 output");
    require(created != nullptr, "Cannot create MP4 output");
    output.container.reset(created);
    check_media(avio_open(&output.container->pb, path.c_str(), AVIO_FLAG_WRITE), "Open MP4 output");
}

// The settings both encoders share.
CodecContextPtr video_encoder_context(const MovieOutput& output, const MovieHeader& header, const char* name) {
    CodecContextPtr context = make_encoder(name);
    AVCodecContext* encoder = context.get();
    encoder->width = static_cast<int>(header.width);
    encoder->height = static_cast<int>(header.height);
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a picture's timestamp is its index: picture 90 plays at 3
    // seconds.
    encoder->time_base = AVRational{1, 30};
    encoder->framerate = AVRational{30, 1};
    encoder->gop_size = 60;
    // Without B-frames, packets leave the encoder in picture order.
    encoder->max_b_frames = 0;
    encoder->thread_count = 4;
    encoder->profile = FF_PROFILE_H264_HIGH;
    encoder->bit_rate = 12000000;
    set_global_header(output, encoder);
    return context;
}

// Media Foundation's encoder, or none where the library lacks it or the system cannot open it.
CodecContextPtr open_media_foundation_encoder(const MovieOutput& output, const MovieHeader& header) {
    if (avcodec_find_encoder_by_name("h264_mf") == nullptr) return nullptr;
    CodecContextPtr context = video_encoder_context(output, header, "h264_mf");
    AVCodecContext* encoder = context.get();
    check_media(av_opt_set(encoder->priv_data, "rate_control", "quality", 0), "Set movie rate control");
    check_media(av_opt_set_int(encoder->priv_data, "quality", 100, 0), "Set movie quality");
    check_media(av_opt_set(encoder->priv_data, "scenario", "archive", 0), "Set movie encoder scenario");
    // A refused open returns null so that the caller can fall back to libx264, whereas a rejected
    // option above ends in an error.
    if (avcodec_open2(encoder, nullptr, nullptr) < 0) return nullptr;
    return context;
}

CodecContextPtr open_x264_encoder(const MovieOutput& output, const MovieHeader& header) {
    CodecContextPtr context = video_encoder_context(output, header, "libx264");
    AVCodecContext* encoder = context.get();
    // A constant rate factor makes the encoder quality-driven; it then treats the bit rate as a hint only.
    check_media(av_opt_set(encoder->priv_data, "crf", movie_video_crf, 0), "Set movie quality");
    check_media(av_opt_set(encoder->priv_data, "preset", movie_video_preset, 0), "Set movie encoder scenario");
    open_codec(encoder);
    return context;
}

void open_video_encoder(MovieOutput& output, const MovieHeader& header) {
    output.video_encoder = open_media_foundation_encoder(output, header);
    output.video_encoder_kind = MovieVideoEncoder::media_foundation;
    if (!output.video_encoder) {
        output.video_encoder = open_x264_encoder(output, header);
        output.video_encoder_kind = MovieVideoEncoder::x264;
    }
    AVCodecContext* encoder = output.video_encoder.get();

    output.video_track = avformat_new_stream(output.container.get(), nullptr);
    require(output.video_track != nullptr, "Cannot create video track");
    output.video_track->time_base = encoder->time_base;
    // Copies the opened encoder's parameters, including the setup data produced by opening it, so
    // this cannot move ahead of the open.
    check_media(avcodec_parameters_from_context(output.video_track->codecpar, encoder), "Set video track parameters");
}

void open_audio_encoder(MovieOutput& output) {
    output.audio_encoder = make_encoder("aac");
    AVCodecContext* encoder = output.audio_encoder.get();
    encoder->sample_rate = movie_sample_rate;
    // Planar float: each channel has its own plane, which feed_audio fills separately.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->time_base = AVRational{1, movie_sample_rate};
    encoder->bit_rate = 320000;
    av_channel_layout_default(&encoder->ch_layout, 2);
    set_global_header(output, encoder);
    // Opening also sets frame_size, which feed_audio uses as its largest frame.
    open_codec(encoder);

    output.audio_track = avformat_new_stream(output.container.get(), nullptr);
    require(output.audio_track != nullptr, "Cannot create audio track");
    output.audio_track->time_base = encoder->time_base;
    check_media(avcodec_parameters_from_context(output.audio_track->codecpar, encoder), "Set audio track parameters");
}

void write_header(MovieOutput& output) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    // One unit lasts one audio sample, and a picture at 30 per second lasts exactly 1600 units.
    av_dict_set(&options, "movie_timescale", "48000", 0);
    // avformat_write_header replaces the dictionary with the entries it did not use. Holding the
    // address of `options` frees whatever is left, even when the check below throws.
    std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> owned(&options, av_dict_free);
    check_media(avformat_write_header(output.container.get(), &options), "Write MP4 header");
}

}  // namespace

bool movie_encoder_is_software() {
    return avcodec_find_encoder_by_name("h264_mf") == nullptr;
}

MovieOutput open_movie_output(const std::filesystem::path& mp4_path, const MovieHeader& header, ByteView pcm) {
    MovieOutput output;
    output.pcm = pcm;
    // A stereo pair takes four bytes, so 192000 bytes give 48000 pairs, one second. `pcm` is only
    // a view: the caller's buffer must outlive the last feed_audio call.
    output.audio_samples = pcm.size() / 4;
    create_container(output, mp4_path);
    open_video_encoder(output, header);
    // For a silent movie the audio encoder stays null, which turns feed_audio into a no-op.
    if (header.channels != 0) open_audio_encoder(output);
    write_header(output);
    return output;
}

void MovieOutput::encode_and_write(AVCodecContext* encoder, AVStream* track, const AVFrame* frame) {
    check_media(avcodec_send_frame(encoder, frame), "Encode native movie frame");
    PacketPtr packet = make_packet();
    for (;;) {
        int received = avcodec_receive_packet(encoder, packet.get());
        // EAGAIN means the encoder wants another frame first; EOF means a flush has delivered its
        // last packet. Both end the loop normally.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        check_media(received, "Receive encoded movie packet");
        // Gives the picture a length of one tick while the packet still counts in the encoder's
        // 1/30 time base; the rescale below converts it too.
        if (encoder == video_encoder.get() && packet->duration == 0) packet->duration = 1;
        // The muxer may change a track's time base when it writes the header. With 1/15360, for
        // example, one picture becomes 512 ticks.
        av_packet_rescale_ts(packet.get(), encoder->time_base, track->time_base);
        packet->stream_index = track->index;
        // The muxer takes the packet's data over and leaves the packet blank for the next receive.
        check_media(av_interleaved_write_frame(container.get(), packet.get()), "Write MP4 packet");
    }
}

void MovieOutput::feed_audio(std::uint64_t limit) {
    // The limit is tested only before a frame starts, so a frame may run past it: with limit 1600
    // and 1024-sample frames, frames start at 0 and 1024 and the position ends at 2048.
    while (audio_encoder != nullptr && audio_position < audio_samples && audio_position < limit) {
        FramePtr frame = make_frame();
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = movie_sample_rate;
        check_media(av_channel_layout_copy(&frame->ch_layout, &audio_encoder->ch_layout), "Set AAC frame channels");
        // Only the movie's last frame can be shorter than frame_size.
        std::uint64_t count = std::min<std::uint64_t>(audio_samples - audio_position, audio_encoder->frame_size);
        frame->nb_samples = static_cast<int>(count);
        frame->pts = static_cast<std::int64_t>(audio_position);
        // The buffer is sized from the format, channel layout and sample count, so all three must
        // be set before this.
        check_media(av_frame_get_buffer(frame.get(), 0), "Allocate AAC frame");

        auto* left = reinterpret_cast<float*>(frame->data[0]);
        auto* right = reinterpret_cast<float*>(frame->data[1]);
        // Maps 16-bit samples to -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384 becomes
        // 0.5.
        constexpr float scale = 1.0f / 32768.0f;
        for (std::uint64_t j = 0; j < count; ++j) {
            std::uint64_t offset = (audio_position + j) * 4;
            left[j] = static_cast<float>(static_cast<std::int16_t>(read_u16le(pcm, offset))) * scale;
            right[j] = static_cast<float>(static_cast<std::int16_t>(read_u16le(pcm, offset + 2))) * scale;
        }
        audio_position += count;
        encode_and_write(audio_encoder.get(), audio_track, frame.get());
    }
}

void finish_movie_output(MovieOutput& output) {
    // The trailer needs the file still open, as the faststart option moves the index to the front
    // in this step.
    check_media(av_write_trailer(output.container.get()), "Finish MP4 output");
    // A failed flush on close would leave a short file behind a successful conversion.
    check_media(avio_closep(&output.container->pb), "Finish MP4 output");
    // avio_closep has set `pb` to null, so the context released here no longer refers to the
    // closed file.
    output.container.reset();
}

}  // namespace tessavon::setup
