// The movie pipeline: decode every picture and the sound, digest the source, encode, scan, describe.
#include "movie/movie_conversion.h"

#include "core/error.h"
#include "core/files.h"
#include "core/sha256.h"
#include "core/text.h"
#include "disc/disc.h"
#include "disc/game_archive.h"
#include "movie/aperture_scan.h"
#include "movie/movie_audio.h"
#include "movie/movie_hash.h"
#include "movie/movie_output.h"
#include "movie/picture_pipeline.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace tessavon::setup {
namespace {

// Audio positions here count left/right pairs, not single 16-bit values, so this step holds for
// the stereo data whatever its byte size.
constexpr std::uint64_t samples_per_frame = 1600;  // 48000 Hz over 30 frames per second

// The extension is appended to the name, never substituted, so a name with a dot keeps all of it:
// "a.b" gives "a.b.mp4", not "a.mp4".
std::filesystem::path output_path(const std::filesystem::path& folder, const std::string& name, const char* extension) {
    return folder / utf8_to_path(name + extension);
}

// Writes the MP4 and returns the digest of the RGB picture stream, with the encoder that made it in `encoder`;
// every media object is gone on return.
std::string encode_movie(const std::vector<MovieFrame>& frames, const MovieHeader& header, ByteView pcm,
                         const std::filesystem::path& mp4_path, MovieVideoEncoder& encoder) {
    MovieHash hash;
    MovieOutput output = open_movie_output(mp4_path, header, pcm);
    // The choice is known only once the output is open, and it is copied out because `output` ends
    // with this call while the descriptions are written later.
    encoder = output.video_encoder_kind;
    {
        // The pipeline works on `hash` by reference, so this block ends its life before the digest
        // is finished below.
        PicturePipeline pictures(frames, header, hash);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // A timeline frame without a picture encodes nothing but still advances `i`. With
            // pictures at frames 0 and 2 only, the timestamps are 0 and 2, so the later picture
            // keeps its place against the sound.
            if (movie_picture_tag(frames[i]) != nullptr) {
                AVFrame* picture = pictures.next();
                picture->pts = static_cast<std::int64_t>(i);
                output.encode_and_write(output.video_encoder.get(), output.video_track, picture);
                pictures.release();
            }
            // The argument is a running total, not an amount to add: 1600 after frame 0, 4800
            // after frame 2. Feeding sound frame by frame keeps both tracks advancing together in
            // the file.
            output.feed_audio((i + 1) * samples_per_frame);
        }
        pictures.wait_until_done();
    }
    // Sound may run past the last frame: 10 frames reach sample 16000, so a track of 16500 still
    // has 500 to feed here.
    output.feed_audio(output.audio_samples);
    // A null frame drains the encoder, which may still hold delayed packets; this has to come
    // after the last picture or sound and before the output is finished. A silent movie has no
    // audio encoder to drain.
    output.encode_and_write(output.video_encoder.get(), output.video_track, nullptr);
    if (output.audio_encoder) output.encode_and_write(output.audio_encoder.get(), output.audio_track, nullptr);
    finish_movie_output(output);
    return hash.finish();
}

}  // namespace

// The suffix goes after the whole file name, so "intro.mp4" becomes "intro.mp4.tessavon-partial".
// The four outputs thus get four distinct partial names, each in its target's own folder, where a
// rename needs no copy.
std::filesystem::path movie_partial_path(const std::filesystem::path& target) {
    std::filesystem::path partial = target;
    partial += ".tessavon-partial";
    return partial;
}

// The media library this program runs with and the encoder it converted with.
std::string movie_converter_text(MovieVideoEncoder encoder) {
    return std::string("native-ffmpeg-") + av_version_info() + (encoder == MovieVideoEncoder::x264 ? "-x264" : "-mf");
}

std::string movie_video_text(MovieVideoEncoder encoder) {
    if (encoder == MovieVideoEncoder::media_foundation)
        return "H.264 High, YUV420, Windows quality 100, 30 fps, no B frames";
    return std::string("H.264 High, YUV420, x264 CRF ") + movie_video_crf + " preset " + movie_video_preset +
           ", 30 fps, no B frames";
}

// The second line is positional: 640x448 with 300 timeline frames, 298 pictures and 480000 stereo
// samples gives "640 448 30 300 298 48000 2 480000 1024". A silent movie keeps all nine fields,
// with the last four 0.
std::string movie_descriptor_text(const MovieSummary& summary) {
    const MovieHeader& header = summary.header;
    bool audio = header.channels != 0;
    return "tessavon-movie-5\n" + std::to_string(header.width) + " " + std::to_string(header.height) + " 30 " +
           std::to_string(summary.timeline_frames) + " " + std::to_string(summary.video_frames) + " " +
           (audio ? "48000" : "0") + " " + std::to_string(header.channels) + " " +
           std::to_string(summary.audio_samples) + " " + (audio ? "1024" : "0") + "\n";
}

Json movie_metadata(const MovieSummary& summary, const std::string& source_label, const std::string& source_sha256,
                    std::uint64_t media_bytes, const std::string& media_sha256, const std::string& rgb24_sha256,
                    const std::string& pcm16_sha256) {
    bool audio = summary.header.channels != 0;
    Json metadata = Json::object();
    metadata["version"] = 4;
    metadata["source"] = source_label;
    metadata["sha256"] = source_sha256;
    metadata["converter"] = movie_converter_text(summary.encoder);
    metadata["video"] = movie_video_text(summary.encoder);
    metadata["audio"] = audio ? "AAC 320 kbit/s stereo, 48 kHz" : "none";
    metadata["width"] = summary.header.width;
    metadata["height"] = summary.header.height;
    metadata["timeline_frames"] = summary.timeline_frames;
    metadata["video_frames"] = summary.video_frames;
    metadata["audio_samples"] = summary.audio_samples;
    metadata["audio_priming_samples"] = audio ? 1024 : 0;
    metadata["media_bytes"] = media_bytes;
    metadata["media_sha256"] = media_sha256;
    metadata["source_rgb24_sha256"] = rgb24_sha256;
    metadata["source_pcm16_sha256"] = pcm16_sha256;
    return metadata;
}

// Parsing, the layout check and sound decoding come before the folder is created, so a source that
// fails there leaves the disk untouched. Everything is then written under partial names and
// renamed only when all four files exist.
void convert_movie_source(ByteView source, const std::string& source_label, const std::filesystem::path& output_folder,
                          const std::string& name) {
    std::vector<MovieFrame> frames = parse_movie(source);
    MovieSummary summary;
    summary.header = read_movie_header(source);
    check_movie_layout(summary.header, frames);
    summary.timeline_frames = static_cast<std::uint32_t>(frames.size());
    summary.video_frames = count_video_frames(frames);

    Bytes pcm = decode_movie_audio(movie_audio_stream(frames));
    require(summary.header.channels != 0 || pcm.empty(), "Audio in silent movie");
    // One sample is a left/right pair of 16-bit values, 4 bytes: 7168 bytes of PCM are 1792
    // samples.
    summary.audio_samples = pcm.size() / 4;

    std::filesystem::create_directories(output_folder);
    // The order matters: the writes below pick targets by index, and the renames follow the array,
    // so ".json" must stay last.
    const std::filesystem::path targets[] = {output_path(output_folder, name, ".mp4"),
                                             output_path(output_folder, name, ".txt"),
                                             output_path(output_folder, name, ".aperture"),
                                             output_path(output_folder, name, ".json")};
    try {
        const std::filesystem::path mp4_path = movie_partial_path(targets[0]);
        // This call also fills `summary.encoder`, which the metadata reads, and it must return
        // before the scan, the size and the digest, which all need the finished file.
        std::string rgb24_sha256 = encode_movie(frames, summary.header, pcm, mp4_path, summary.encoder);
        std::uint32_t crop = scan_aperture(mp4_path, summary.header.width, summary.header.height);
        write_file(movie_partial_path(targets[1]), movie_descriptor_text(summary));
        write_file(movie_partial_path(targets[2]), aperture_text(summary.header.width, summary.header.height, crop));
        Json metadata = movie_metadata(summary, source_label, sha256_hex(source), std::filesystem::file_size(mp4_path),
                                       hash_file(mp4_path), rgb24_sha256, sha256_hex(pcm));
        write_file(movie_partial_path(targets[3]), to_json_text(metadata));
        // The metadata comes last: a set whose metadata is in place is complete.
        for (const std::filesystem::path& target : targets) std::filesystem::rename(movie_partial_path(target), target);
    } catch (...) {
        // The error-code overload keeps a partial file that is missing or cannot be removed from
        // replacing the failure being handled, which is then rethrown unchanged.
        std::error_code ignored;
        for (const std::filesystem::path& target : targets) std::filesystem::remove(movie_partial_path(target), ignored);
        throw;
    }
}

// An empty `member` means the archive file is itself the movie, labelled with the archive's name;
// otherwise the label is "archive:member".
void convert_movie(Disc& disc, const std::filesystem::path& output_folder, const std::string& name,
                   const std::string& archive, const std::string& member) {
    Bytes archive_bytes = disc.read_archive_file(archive);
    if (member.empty()) {
        convert_movie_source(archive_bytes, archive, output_folder, name);
        return;
    }
    Bytes source;
    {
        // Only the member stays for the conversion: an event archive holds many movies.
        ArchiveMembers members = parse_archive(archive_bytes);
        auto found = members.find(member);
        require(found != members.end(), "Movie member is missing");
        source = std::move(found->second);
        // Assigning a new buffer gives the memory back, which clearing the old one would not
        // ensure. The other members go when the block ends, and `source` lives outside it.
        archive_bytes = Bytes();
    }
    convert_movie_source(source, archive + ":" + member, output_folder, name);
}

// Opens the image for a single movie; a caller with several can open the disc once and use the
// overload above.
void convert_movie(const std::filesystem::path& iso_path, const std::filesystem::path& output_folder,
                   const std::string& name, const std::string& archive, const std::string& member) {
    Disc disc(iso_path);
    convert_movie(disc, output_folder, name, archive, member);
}

}  // namespace tessavon::setup
