// Converts one game movie into its MP4, descriptor, aperture and metadata files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/bytes.h"
#include "core/json.h"
#include "movie/movie_video_encoder.h"
#include "movie/sd3_container.h"

namespace tessavon::setup {

class Disc;

// Reads the movie from the disc image (the archive file itself, or `member` inside it) and converts it.
void convert_movie(const std::filesystem::path& iso_path, const std::filesystem::path& output_folder,
                   const std::string& name, const std::string& archive, const std::string& member);

// The same on an open disc.
void convert_movie(Disc& disc, const std::filesystem::path& output_folder, const std::string& name,
                   const std::string& archive, const std::string& member);

// Where the worker writes `target` before renaming it into place, so it never writes through a file that is already
// there (which may be a hard link into a cache folder). The installation prepares these names with the targets.
std::filesystem::path movie_partial_path(const std::filesystem::path& target);

// Converts SD3 bytes; `source_label` is the metadata's "source" text. The four files appear under their own names
// only once all are complete, the metadata last.
void convert_movie_source(ByteView source, const std::string& source_label, const std::filesystem::path& output_folder,
                          const std::string& name);

// What the conversion learnt about the movie, for the descriptor and the metadata.
struct MovieSummary {
    MovieHeader header;
    std::uint32_t timeline_frames = 0;
    std::uint32_t video_frames = 0;
    std::uint64_t audio_samples = 0;
    MovieVideoEncoder encoder = MovieVideoEncoder::x264;  // the one that made the MP4
};

// The ".txt" descriptor: the signature line and the movie's numbers.
std::string movie_descriptor_text(const MovieSummary& summary);

// The ".json" metadata object, its keys in their fixed order.
Json movie_metadata(const MovieSummary& summary, const std::string& source_label, const std::string& source_sha256,
                    std::uint64_t media_bytes, const std::string& media_sha256, const std::string& rgb24_sha256,
                    const std::string& pcm16_sha256);

// The metadata's "converter" and "video" texts, naming the media library and the encoder that made the file.
std::string movie_converter_text(MovieVideoEncoder encoder);
std::string movie_video_text(MovieVideoEncoder encoder);

}  // namespace tessavon::setup
