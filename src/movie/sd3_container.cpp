// Reads and checks SD3 movie containers.
#include "movie/sd3_container.h"

#include <algorithm>

#include "core/error.h"

namespace tessavon::setup {
namespace {

// Walks the container once from front to back and turns each frame envelope into a map from tag to
// payload view, copying no payload bytes. Parsing settles structure only: sizes, reserved fields,
// padding and terminator. The header's dimensions, rates and channels are read separately, and
// check_movie_layout judges them together with the order of pictures. The counting and audio
// helpers work from the parsed frames alone.
constexpr std::uint64_t file_header_bytes = 32;
constexpr std::uint64_t envelope_bytes = 16;
constexpr std::uint64_t subchunk_header_bytes = 16;
constexpr std::uint64_t terminator_bytes = 16;

bool all_zero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool known_subchunk_tag(const std::string& tag) {
    return tag == "VSF1" || tag == "VSF2" || tag == "ASC1";
}

// Reads the subchunks that tile the payload area [p, end) into one frame.
MovieFrame read_frame_payload(ByteView view, std::uint64_t p, std::uint64_t end) {
    MovieFrame frame;
    // An empty payload yields an empty frame, which check_movie_layout treats as part of the
    // audio-only tail.
    while (p < end) {
        std::string tag = fixed_string(view, p, 4);
        std::uint32_t stored_size = read_u32le(view, p + 4);
        std::uint32_t data_size = read_u32le(view, p + 8);
        std::uint32_t reserved = read_u32le(view, p + 12);
        // Only pictures of the first form are padded; everything else fills its subchunk exactly.
        bool valid = known_subchunk_tag(tag) && data_size <= stored_size && reserved == 0 &&
                     (tag == "VSF1" || data_size == stored_size);
        require(valid, "Invalid movie subchunk");
        // The sum is 64-bit, so a stored size near 4 GiB cannot wrap around and slip under end.
        std::uint64_t next = p + subchunk_header_bytes + stored_size;
        require(next <= end, "Movie subchunk exceeds its frame");
        std::uint64_t data_start = p + subchunk_header_bytes;
        // With stored_size 32 and data_size 20, the last 12 bytes must be zero. The data_size
        // check above keeps this subtraction from wrapping.
        require(all_zero(subview(view, data_start + data_size, stored_size - data_size)), "Nonzero movie padding");
        // emplace leaves an existing entry alone and reports false, so a repeated tag is caught
        // instead of replacing the first payload.
        bool inserted = frame.emplace(std::move(tag), subview(view, data_start, data_size)).second;
        require(inserted, "Duplicate movie subchunk");
        p = next;
    }
    return frame;
}

}  // namespace

std::vector<MovieFrame> parse_movie(ByteView view) {
    require(view.size() >= file_header_bytes + terminator_bytes && fixed_string(view, 0, 8) == "sd3strv3",
            "Unsupported SD3 movie");
    std::uint32_t frame_count = read_u32le(view, 8);
    // Subtracting 1 wraps a count of 0 to 4294967295, so one comparison rejects both 0 and
    // anything above 99999.
    require(frame_count - 1u <= max_movie_frames - 1u, "Invalid movie frame count");

    std::vector<MovieFrame> frames;
    // Every frame takes at least its envelope, so the file's size bounds the reservation.
    frames.reserve(std::min<std::uint64_t>(frame_count, view.size() / envelope_bytes));
    std::uint64_t p = file_header_bytes;
    for (std::uint32_t i = 0; i < frame_count; ++i) {
        std::string tag = fixed_string(view, p, 4);
        std::uint32_t payload_size = read_u32le(view, p + 4);
        std::uint32_t payload_copy = read_u32le(view, p + 8);
        std::uint32_t reserved = read_u32le(view, p + 12);
        require(tag == "AVF1" && payload_copy == payload_size && reserved == 0, "Invalid movie frame envelope");
        std::uint64_t end = p + envelope_bytes + payload_size;
        require(end <= view.size(), "Truncated movie frame");
        frames.push_back(read_frame_payload(view, p + envelope_bytes, end));
        p = end;
    }

    // The size comparison comes first, so the tag is examined only when exactly 16 bytes remain
    // after the last frame.
    bool terminated = p + terminator_bytes == view.size() && fixed_string(view, p, 4) == "ENDC" &&
                      all_zero(subview(view, p + 4, terminator_bytes - 4));
    require(terminated, "Missing movie terminator");
    return frames;
}

MovieHeader read_movie_header(ByteView view) {
    MovieHeader header;
    header.frame_count = read_u32le(view, 8);
    header.width = read_u32le(view, 12);
    header.height = read_u32le(view, 16);
    header.frame_rate = read_u32le(view, 20);
    header.sample_rate = read_u32le(view, 24);
    header.channels = read_u32le(view, 28);
    return header;
}

// The result points to a string literal, so it stays valid after the frame is gone. VSF1 wins if
// both tags are present, a case check_movie_layout rejects.
const char* movie_picture_tag(const MovieFrame& frame) {
    if (frame.count("VSF1")) return "VSF1";
    if (frame.count("VSF2")) return "VSF2";
    return nullptr;
}

void check_movie_layout(const MovieHeader& header, const std::vector<MovieFrame>& frames) {
    // The lower bounds are needed because 0 is also a multiple of 16. 640 by 448 passes; 640 by
    // 440 does not.
    bool size_supported = header.width >= 1 && header.width <= 640 && header.height >= 1 && header.height <= 448 &&
                          header.width % 16 == 0 && header.height % 16 == 0;
    bool audio_supported =
        (header.sample_rate == 48000 && header.channels == 2) || (header.sample_rate == 0 && header.channels == 0);
    require(size_supported && header.frame_rate == 30 && audio_supported, "Unsupported movie dimensions or audio");

    // Set by the first frame without a picture and never cleared, so count_video_frames also gives
    // the index where the tail begins.
    bool tail = false;
    for (const MovieFrame& frame : frames) {
        require(!(frame.count("VSF1") && frame.count("VSF2")), "Multiple pictures in a movie frame");
        if (movie_picture_tag(frame) != nullptr) {
            require(!tail, "Picture after audio-only tail");
        } else {
            tail = true;
        }
    }
}

std::uint32_t count_video_frames(const std::vector<MovieFrame>& frames) {
    return static_cast<std::uint32_t>(std::count_if(
        frames.begin(), frames.end(), [](const MovieFrame& frame) { return movie_picture_tag(frame) != nullptr; }));
}

// The first pass sums the sizes so the second appends without reallocating. Frames without audio
// add nothing, and a silent movie gives an empty stream.
Bytes movie_audio_stream(const std::vector<MovieFrame>& frames) {
    std::uint64_t size = 0;
    for (const MovieFrame& frame : frames) {
        if (auto it = frame.find("ASC1"); it != frame.end()) size += it->second.size();
    }
    Bytes stream;
    stream.reserve(size);
    for (const MovieFrame& frame : frames) {
        if (auto it = frame.find("ASC1"); it != frame.end())
            stream.insert(stream.end(), it->second.begin(), it->second.end());
    }
    return stream;
}

}  // namespace tessavon::setup
