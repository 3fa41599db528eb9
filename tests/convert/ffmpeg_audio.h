// Reads WAV files back with FFmpeg's own demuxer and PCM decoder, an independent reader of what we write.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"

namespace tessavon::setup::testing {

// Lets FFmpeg read a WAV file and gathers what it found, so that a test can compare an outside
// reader's view with what it expects. Bytes go to a uniquely named temporary file, are read back
// by path, and the file is removed. A result starts as not opened and turns opened only once the
// container, its single stream and the decoder are accepted. Raw PCM buffers become the same flat
// list of 16-bit values, ready for direct comparison.
struct WavReadBack {
    bool opened = false;
    std::string codec;
    int sample_rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

inline WavReadBack read_wav_file_with_ffmpeg(const std::filesystem::path& path) {
    WavReadBack result;
    AVFormatContext* format = nullptr;
    // A failed open frees the context itself, so there is nothing to close on this path; the owner
    // below takes over only after success.
    if (avformat_open_input(&format, path.string().c_str(), av_find_input_format("wav"), nullptr) < 0) return result;
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> format_owner(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) return result;
    const AVCodecParameters* parameters = format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return result;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(context.get(), parameters);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return result;
    result.opened = true;
    result.codec = codec->name;
    result.sample_rate = parameters->sample_rate;
    result.channels = parameters->ch_layout.nb_channels;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            const auto* data = reinterpret_cast<const std::int16_t*>(frame->data[0]);
            // The count in a frame is per channel: 1024 samples in stereo append 2048 interleaved
            // values. The cast relies on a decoder with packed 16-bit output.
            result.samples.insert(result.samples.end(), data, data + frame->nb_samples * result.channels);
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet tells the decoder that the input has ended, so the last drain gets the frames
    // it still holds.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return result;
}

// Writes `file` to a real file and reads it with libavformat's "wav" demuxer and the PCM decoder.
inline WavReadBack read_wav_with_ffmpeg(const Bytes& file) {
    static std::atomic<int> counter{0};
    // Tests run as parallel processes: the test's own name keeps the files apart.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    // Names of parameterized tests contain slashes, which would turn the file name into a path
    // through folders that do not exist.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                 ("tessavon_wav_" + name + "_" + std::to_string(counter++) + ".wav");
    write_file(path, file);
    WavReadBack result = read_wav_file_with_ffmpeg(path);
    std::filesystem::remove(path);
    return result;
}

// The little-endian 16-bit samples of a PCM buffer.
inline std::vector<std::int16_t> pcm_samples(ByteView pcm) {
    std::vector<std::int16_t> samples;
    // An odd last byte is dropped, so 5 bytes give 2 samples. Adding to the position rather than
    // subtracting from the size keeps an empty buffer from wrapping around.
    for (std::uint64_t at = 0; at + 1 < pcm.size(); at += 2) {
        samples.push_back(static_cast<std::int16_t>(read_u16le(pcm, at)));
    }
    return samples;
}

}  // namespace tessavon::setup::testing
