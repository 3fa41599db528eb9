// A 640x448 movie of four seconds converted by convert_movie beside the ffmpeg program encoding the same pictures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "forge/sd3_writer.h"
#include "movie/aperture_scan.h"
#include "movie/color_conversion.h"
#include "movie/movie_conversion.h"
#include "movie/movie_hash.h"
#include "movie/movie_output.h"
#include "movie/movie_picture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tessavon::setup {
namespace {

// Four benchmarks share one generated movie and run in the order of their registration, which
// matters. The ffmpeg run leaves its mean times in two globals, from which the pipeline benchmark
// computes its overhead; the pipeline in turn leaves the converted file that the aperture scan
// reads. The movie, the raw pictures and the work folder are each made on first use and then kept
// for the life of the process.
constexpr std::uint32_t width = 640;
constexpr std::uint32_t height = 448;
constexpr std::uint32_t pictures = 120;

// Empties the folder once per process, on the first call. Later calls just return the path, so
// files left by one benchmark are still there for the next.
std::filesystem::path work_folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / "tessavon-movie-bench";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Half the pictures are decoded strip by strip, the other half through MPEG-2 with a carried matrix.
const forge::ForgedMovie& movie() {
    static const forge::ForgedMovie forged = [] {
        forge::ForgedMovieDesign design;
        design.scene = {width, height, 21, 32, 32};
        design.pictures = pictures;
        design.tail_frames = 2;
        design.encoding.quantiser_scale_code = 12;
        std::array<std::uint8_t, 64> matrix{};
        // The entries rise by one every three steps, from 10 at k = 0 to 31 at k = 63, so none is
        // zero.
        for (int k = 0; k < 64; ++k) matrix[k] = static_cast<std::uint8_t>(10 + k / 3);
        design.encoding.intra_matrix = matrix;
        design.matrix_from_picture = pictures / 2;
        return forge::forge_movie(design);
    }();
    return forged;
}

// The decoded pictures as one raw YUV 4:2:0 file: what the ffmpeg program encodes.
const std::filesystem::path& raw_pictures() {
    static const std::filesystem::path path = [] {
        std::filesystem::path file = work_folder() / "pictures.yuv";
        std::ofstream out(file, std::ios::binary);
        std::vector<MovieFrame> frames = parse_movie(movie().sd3);
        MoviePictureState state;
        open_picture_decoders(state, width, height);
        allocate_picture_frames(state);
        for (const MovieFrame& frame : frames) {
            // Frames without a picture tag hold nothing to decode and are passed over.
            if (movie_picture_tag(frame) == nullptr) continue;
            AVFrame* picture = decode_movie_picture(frame, state);
            for (int plane = 0; plane < 3; ++plane) {
                // 4:2:0 halves both chroma dimensions: plane 0 is 640x448, planes 1 and 2 are
                // 320x224. One picture is therefore 286720 + 2 * 71680 = 430080 bytes.
                int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
                // Goes row by row because linesize may include padding after the visible pixels,
                // which raw video must not contain.
                for (int y = 0; y < h; ++y)
                    out.write(reinterpret_cast<const char*>(picture->data[plane] + y * picture->linesize[plane]), w);
            }
            // Drops the decoded frame's buffers once its rows are written and before the next
            // picture is decoded.
            av_frame_unref(state.decoded.get());
        }
        // Leaving the lambda closes the stream, so the file is complete before the ffmpeg program
        // opens it.
        return file;
    }();
    return path;
}

// Zero means that the ffmpeg benchmark has not run, for example because a filter left it out; the
// overhead counters are then omitted.
double ffmpeg_seconds = 0;
double ffmpeg_cpu_seconds = 0;

// Runs the ffmpeg program and returns the processor time it reports for itself (user and system).
double run_ffmpeg(const std::string& command) {
    // popen captures standard output alone, while ffmpeg writes its log and the bench line to
    // standard error, hence the redirection.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    // The output is read to its end first, so the child cannot block on a full pipe while pclose
    // waits for it. A failed start, a non-zero exit and a missing bench line all give -1.
    if (pclose(pipe) != 0) return -1;
    double user = 0, system = 0;
    // The -benchmark option makes ffmpeg print this line. "bench: utime=3.120s stime=0.080s"
    // yields 3.2 seconds.
    std::size_t at = output.find("bench: utime=");
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "bench: utime=%lfs stime=%lfs", &user, &system) != 2)
        return -1;
    return user + system;
}

void ffmpeg_program_encode(benchmark::State& state) {
    // Raw video has no header, so size, pixel format and rate are given here. Preset and crf come
    // from the converter's own constants, to keep the two encodes comparable. Building the command
    // also creates the raw pictures, outside the timed loop.
    const std::string command =
        std::string("ffmpeg -hide_banner -nostats -benchmark -y -f rawvideo -pix_fmt yuv420p -s 640x448 -r 30 -i '") +
        raw_pictures().string() + "' -c:v libx264 -preset " + movie_video_preset + " -crf " + movie_video_crf +
        " -profile:v high -pix_fmt yuv420p -g 60 -bf 0 -threads 4 " + "-movflags +faststart '" +
        (work_folder() / "ffmpeg.mp4").string() + "'";
    double total = 0, cpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double used = run_ffmpeg(command);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (used < 0) state.SkipWithError("the ffmpeg program failed");
        cpu += used;
    }
    // Means over the finished loop, kept for convert_movie_pipeline.
    ffmpeg_seconds = total / static_cast<double>(state.iterations());
    ffmpeg_cpu_seconds = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = ffmpeg_cpu_seconds * 1000;
}

void convert_movie_pipeline(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    double total = 0, cpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // std::clock sums the processor time of all threads of this process, which makes it
        // comparable with ffmpeg's user plus system time; it can exceed the wall time.
        std::clock_t cpu_start = std::clock();
        convert_movie_source(movie().sd3, "bench", work_folder() / "converted", "bench");
        cpu += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double seconds = total / static_cast<double>(state.iterations());
    double cpu_seconds = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu_seconds * 1000;
    // 4.4 s against ffmpeg's 4.0 s gives 10 percent; a negative value means the pipeline was
    // faster.
    if (ffmpeg_seconds > 0) state.counters["overhead_percent"] = (seconds / ffmpeg_seconds - 1) * 100;
    if (ffmpeg_cpu_seconds > 0) state.counters["cpu_overhead_percent"] = (cpu_seconds / ffmpeg_cpu_seconds - 1) * 100;
}

// The picture work that runs beside the encoder: decoding, the colour round trip and the digest.
void pictures_without_encoding(benchmark::State& state) {
    std::vector<MovieFrame> frames = parse_movie(movie().sd3);
    for (auto _ : state) {
        // New decoders, frames and scalers in each iteration, so nothing carries over from the
        // last picture of the previous round; their set-up is part of the measured time.
        MoviePictureState pictures;
        open_picture_decoders(pictures, width, height);
        allocate_picture_frames(pictures);
        FramePtr rgb = make_frame(), encode = make_frame();
        allocate_picture(rgb.get(), AV_PIX_FMT_RGB24, width, height);
        allocate_picture(encode.get(), AV_PIX_FMT_YUV420P, width, height);
        ScalerCache to_rgb, to_yuv;
        MovieHash hash;
        for (const MovieFrame& frame : frames) {
            if (movie_picture_tag(frame) == nullptr) continue;
            convert_picture(to_rgb, decode_movie_picture(frame, pictures), rgb.get());
            // Hashes the visible 640 * 3 = 1920 bytes of each row, so padding cannot affect the
            // digest.
            for (std::uint32_t y = 0; y < height; ++y)
                hash.add(ByteView(rgb->data[0] + y * rgb->linesize[0], width * 3));
            convert_picture(to_yuv, rgb.get(), encode.get());
            av_frame_unref(pictures.decoded.get());
        }
        // Uses the digest, so the compiler cannot discard the work that led to it.
        benchmark::DoNotOptimize(hash.finish());
    }
}

// The scan of the converted movie, which runs after the encoder has finished.
void aperture_scan_of_the_result(benchmark::State& state) {
    // Needs bench.mp4 from convert_movie_pipeline; a filter that selects this benchmark alone
    // leaves it without its input.
    for (auto _ : state)
        benchmark::DoNotOptimize(scan_aperture(work_folder() / "converted" / "bench.mp4", width, height));
}

// Real time is reported because the encoding happens in a child process, whose processor time is
// not charged to this one.
BENCHMARK(ffmpeg_program_encode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(convert_movie_pipeline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(pictures_without_encoding)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(aperture_scan_of_the_result)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tessavon::setup

BENCHMARK_MAIN();
