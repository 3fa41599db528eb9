// Writes SD3 movies and forges whole movies from scenes and synthetic sound.
#include "forge/sd3_writer.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "forge/adpcm_encoder.h"
#include "forge/pcm_signal.h"

namespace tessavon::setup::forge {
namespace {

// Builds SD3 byte streams along two paths that give the same container layout. forge_movie makes
// pictures and sound from a scene, collects them as subchunks in an Sd3Movie and hands that to
// write_sd3, and it also returns the source pictures and samples. forge_looped_movie writes its
// bytes directly, reusing one cycle of encoded pictures and sound however long the movie is. Both
// get their sound from encode_movie_audio and cut the stream at the same per-frame byte positions,
// so a change to header or boundary arithmetic has to be made on both paths.
constexpr std::size_t group_samples = 1792;
// A group holds 64 blocks of 16 bytes per channel, thus 1024 bytes for 1792 samples, or 28 samples
// a block. The two channels together make the 2048 bytes used in the boundary formulas.
constexpr std::size_t blocks_per_channel = 64;
constexpr std::size_t block_bytes = 16;

void append_tag(Bytes& bytes, const std::string& tag) {
    // The sizes below count every header as 16 bytes, a tag and three 32-bit words, so a tag of
    // another length would shift all that follows.
    if (tag.size() != 4) throw std::invalid_argument("SD3 tags have 4 bytes");
    bytes.insert(bytes.end(), tag.begin(), tag.end());
}

}  // namespace

Bytes write_sd3(const Sd3Movie& movie) {
    Bytes bytes;
    const std::string magic = "sd3strv3";
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    // A caller may store a frame count that differs from the frames really written; without one
    // the true number is used.
    append_u32le(bytes, movie.frame_count.value_or(static_cast<std::uint32_t>(movie.frames.size())));
    append_u32le(bytes, movie.width);
    append_u32le(bytes, movie.height);
    append_u32le(bytes, movie.frame_rate);
    append_u32le(bytes, movie.sample_rate);
    append_u32le(bytes, movie.channels);
    for (const Sd3Frame& frame : movie.frames) {
        // The frame header comes before its subchunks, so their full size, 16 header bytes each
        // plus data and padding, is summed first.
        std::size_t payload = 0;
        for (const Sd3Subchunk& chunk : frame.subchunks) payload += 16 + chunk.data.size() + chunk.padding;
        append_tag(bytes, "AVF1");
        append_u32le(bytes, static_cast<std::uint32_t>(payload));
        append_u32le(bytes, static_cast<std::uint32_t>(payload));
        append_u32le(bytes, 0);
        for (const Sd3Subchunk& chunk : frame.subchunks) {
            append_tag(bytes, chunk.tag);
            // The first size includes the padding and the second only the data: 100 data bytes
            // with 28 of padding give 128 and 100.
            append_u32le(bytes, static_cast<std::uint32_t>(chunk.data.size() + chunk.padding));
            append_u32le(bytes, static_cast<std::uint32_t>(chunk.data.size()));
            append_u32le(bytes, 0);
            bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
            bytes.insert(bytes.end(), chunk.padding, 0);
        }
    }
    append_tag(bytes, "ENDC");
    // Twelve zeros bring the end chunk to the same 16 bytes as every other header.
    bytes.insert(bytes.end(), 12, 0);
    return bytes;
}

// Takes interleaved samples, left first, and returns groups of 1024 left bytes followed by 1024
// right bytes. The last group is filled up with silence: 1600 pairs become one group of 1792 and
// give 2048 bytes. An odd last sample is dropped.
Bytes encode_movie_audio(const std::vector<std::int16_t>& stereo) {
    std::size_t pairs = stereo.size() / 2;
    std::size_t groups = (pairs + group_samples - 1) / group_samples;
    std::vector<std::int16_t> left(groups * group_samples, 0), right(groups * group_samples, 0);
    for (std::size_t i = 0; i < pairs; ++i) {
        left[i] = stereo[2 * i];
        right[i] = stereo[2 * i + 1];
    }
    // Each channel is one continuous stream: its prediction history runs across the groups.
    AdpcmEncodeOptions options;
    options.end_flag = false;
    Bytes left_blocks = encode_adpcm(std::span<const std::int16_t>(left), options);
    Bytes right_blocks = encode_adpcm(std::span<const std::int16_t>(right), options);
    Bytes stream;
    const std::size_t channel_bytes = blocks_per_channel * block_bytes;
    for (std::size_t g = 0; g < groups; ++g) {
        stream.insert(stream.end(), left_blocks.begin() + g * channel_bytes,
                      left_blocks.begin() + (g + 1) * channel_bytes);
        stream.insert(stream.end(), right_blocks.begin() + g * channel_bytes,
                      right_blocks.begin() + (g + 1) * channel_bytes);
    }
    return stream;
}

ForgedMovie forge_movie(const ForgedMovieDesign& design) {
    ForgedMovie forged;
    // Tail frames come after the pictures and carry sound only.
    const std::uint32_t frames = design.pictures + design.tail_frames;
    if (design.audio) {
        // At 48000 samples a second, 1600 per frame makes 30 frames a second. The right channel
        // gets another seed and a lower amplitude, so swapped channels can be told apart.
        std::vector<std::int16_t> left = synthetic_pcm(std::size_t{frames} * 1600, design.scene.seed);
        std::vector<std::int16_t> right = synthetic_pcm(std::size_t{frames} * 1600, design.scene.seed + 7, 9000);
        forged.stereo.resize(left.size() * 2);
        for (std::size_t i = 0; i < left.size(); ++i) {
            forged.stereo[2 * i] = left[i];
            forged.stereo[2 * i + 1] = right[i];
        }
        forged.audio_stream = encode_movie_audio(forged.stereo);
    }

    Sd3Movie movie;
    movie.width = design.scene.width;
    movie.height = design.scene.height;
    movie.sample_rate = design.audio ? 48000 : 0;
    movie.channels = design.audio ? 2 : 0;
    const std::size_t stream_bytes = forged.audio_stream.size();
    for (std::uint32_t i = 0; i < frames; ++i) {
        Sd3Frame frame;
        if (i < design.pictures) {
            YuvPicture picture = make_scene_picture(design.scene, i);
            bool matrix_picture = design.matrix_from_picture && i >= *design.matrix_from_picture;
            IpuEncoding encoding = design.encoding;
            // Pictures before the matrix starts, and all VSF1 pictures, are quantised with the
            // default matrix.
            if (!matrix_picture || design.form == PictureForm::vsf1) encoding.intra_matrix.reset();
            if (design.form == PictureForm::vsf1) {
                frame.subchunks.push_back({"VSF1", encode_vsf1_picture(picture, encoding), design.vsf1_padding});
            } else {
                Vsf2Options options;
                // The first matrix picture stores the matrix. Later ones are still quantised with
                // it but store it again only when repeat_matrix is set, so a decoder has to keep
                // it from picture to picture.
                options.carry_matrix = matrix_picture && (i == *design.matrix_from_picture || design.repeat_matrix);
                frame.subchunks.push_back({"VSF2", encode_vsf2_picture(picture, encoding, options), 0});
            }
            forged.pictures.push_back(std::move(picture));
        }
        // Each frame carries the stream bytes of its own 1600 samples, so pieces end inside groups; the last
        // frame takes whatever the final group holds beyond that.
        auto boundary = [&](std::uint64_t frame) {
            return std::min<std::size_t>(stream_bytes, frame * 1600 * 2048 / group_samples);
        };
        // With two frames the stream has 4096 bytes: frame 0 takes bytes 0 to 1827 and frame 1 the
        // other 2268. Without audio both ends are 0 and no sound subchunk is added.
        std::size_t begin = boundary(i), end = i + 1 == frames ? stream_bytes : boundary(i + 1);
        if (end > begin) {
            frame.subchunks.push_back(
                {"ASC1", Bytes(forged.audio_stream.begin() + begin, forged.audio_stream.begin() + end), 0});
        }
        movie.frames.push_back(std::move(frame));
    }
    forged.sd3 = write_sd3(movie);
    return forged;
}

namespace {

// The stream bytes that frame `frame` of `frames` carries begin here: 2048 bytes per 1792 sample pairs.
std::uint64_t audio_boundary(std::uint64_t frame, std::uint64_t frames, std::uint64_t stream_bytes) {
    // The stream is rounded up to whole groups, so the last frame must end at the stream's end and
    // not at the formula's value, or the remainder would be lost.
    if (frame >= frames) return stream_bytes;
    return std::min<std::uint64_t>(stream_bytes, frame * 1600 * 2048 / group_samples);
}

// Writes one size into both fields, so it suits only chunks without padding.
void append_subchunk_header(Bytes& bytes, const char* tag, std::size_t size) {
    append_tag(bytes, tag);
    append_u32le(bytes, static_cast<std::uint32_t>(size));
    append_u32le(bytes, static_cast<std::uint32_t>(size));
    append_u32le(bytes, 0);
}

}  // namespace

// Produces a movie of any length from one cycle of encoded material, appending to a single buffer
// so that no per-frame copies are held. Throws when the cycle is zero or not a multiple of 28
// frames.
Bytes forge_looped_movie(const LoopedMovieDesign& design) {
    const std::uint64_t cycle = design.cycle_frames;
    // 28 frames hold 44800 sample pairs, exactly 25 groups or 51200 bytes. Any other count would
    // leave silence in the cycle's last group, heard at each repeat.
    if (cycle == 0 || cycle % 28 != 0) throw std::invalid_argument("A movie cycle has a multiple of 28 frames");
    std::vector<Bytes> pictures;
    // A movie shorter than its cycle encodes only the pictures it needs; the index i % cycle then
    // stays below that number.
    for (std::uint32_t i = 0; i < cycle && i < design.frames; ++i)
        pictures.push_back(encode_vsf2_picture(make_scene_picture(design.scene, i), design.encoding));

    // One cycle of sound, as a continuous stream of whole groups, repeated for the whole movie.
    std::vector<std::int16_t> left = synthetic_pcm(cycle * 1600, design.scene.seed);
    std::vector<std::int16_t> right = synthetic_pcm(cycle * 1600, design.scene.seed + 7, 9000);
    std::vector<std::int16_t> stereo(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    const Bytes cycle_stream = encode_movie_audio(stereo);
    const std::uint64_t frames = design.frames;
    // Length of the whole movie's sound in full groups, computed without encoding it.
    const std::uint64_t stream_bytes = (frames * 1600 + group_samples - 1) / group_samples * 2048;

    // The fixed parts are the 8-byte magic, six 32-bit fields and the 16-byte end chunk. The loop
    // adds each frame's headers, picture and sound, so the buffer is allocated once.
    std::uint64_t total = 8 + 24 + 16;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t audio =
            audio_boundary(i + 1, frames, stream_bytes) - audio_boundary(i, frames, stream_bytes);
        total += 16 + 16 + pictures[i % cycle].size() + (audio > 0 ? 16 + audio : 0);
    }
    Bytes bytes;
    bytes.reserve(total);
    const std::string magic = "sd3strv3";
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    // The order must match the header fields in write_sd3.
    for (std::uint32_t value : {design.frames, design.scene.width, design.scene.height, 30u, 48000u, 2u})
        append_u32le(bytes, value);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const Bytes& picture = pictures[i % cycle];
        const std::uint64_t begin = audio_boundary(i, frames, stream_bytes);
        const std::uint64_t end = audio_boundary(i + 1, frames, stream_bytes);
        append_subchunk_header(bytes, "AVF1", 16 + picture.size() + (end > begin ? 16 + (end - begin) : 0));
        append_subchunk_header(bytes, "VSF2", picture.size());
        bytes.insert(bytes.end(), picture.begin(), picture.end());
        if (end == begin) continue;
        append_subchunk_header(bytes, "ASC1", end - begin);
        // The position counts through the whole movie and wraps at the cycle's size, so a frame's
        // piece may start anywhere inside a group.
        for (std::uint64_t b = begin; b < end; ++b) bytes.push_back(cycle_stream[b % cycle_stream.size()]);
    }
    append_tag(bytes, "ENDC");
    bytes.insert(bytes.end(), 12, 0);
    return bytes;
}

}  // namespace tessavon::setup::forge
