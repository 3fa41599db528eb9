// The demo disc's movies: a standalone SD3 file, two members of a ".a" archive (one whose second picture
// carries a quantiser matrix) and a silent movie, each installed as its four movie files; at the full scale
// instead the supported disc's 39 movies at its picture size, with sound, and minutes long.
#include "core/sha256.h"
#include "demo_disc.h"
#include "forge/sd3_writer.h"

namespace tessavon::setup::demo {
namespace {

// Forges a few small movies and adds each to the disc along with the plan records for its outputs.
// demo_movies describes them, drawing one scene seed per movie from the family's random source,
// and add_demo_movies forges each design into source bytes. Those bytes are hashed into the asset
// records first and then moved into either the shared events archive or a file of their own.
const std::string movies_folder = std::string(demo_archive_root) + "movie/";
const std::string events_archive = movies_folder + "events.a";

// The IPU quantiser of the full-scale movies: their source rate, about 0.54 MB/s (4.3 Mbit/s), is a DVD movie's,
// and keeps the archive store of nearly two hours of movies below the 4 GiB that one file on the disc can hold.
constexpr std::uint32_t full_scale_quantiser = 20;

// The stem names the installed outputs, while archive and member say where the source lies. For a
// standalone movie the archive is the path of the file itself.
struct DemoMovie {
    std::string stem;
    std::string archive;
    std::string member;  // the file name itself for a standalone movie
    forge::ForgedMovieDesign design;
};

forge::ForgedMovieDesign movie_spec(DemoRandom& random, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t pictures, std::uint32_t tail_frames) {
    forge::ForgedMovieDesign design;
    design.scene.width = width;
    design.scene.height = height;
    // One draw per movie, cut to its low 32 bits. Reordering the calls in demo_movies gives the
    // movies other seeds.
    design.scene.seed = static_cast<std::uint32_t>(random.next());
    design.pictures = pictures;
    design.tail_frames = tail_frames;
    design.encoding.quantiser_scale_code = 4;
    return design;
}

std::vector<DemoMovie> demo_movies(DemoRandom& random) {
    std::vector<DemoMovie> movies;

    // Letterboxed, so its aperture file has a crop.
    DemoMovie opening{"opening", movies_folder + "opening.sd3", "opening.sd3", movie_spec(random, 160, 112, 8, 2)};
    // Two bands of 16 leave 80 of the 112 rows for the picture.
    opening.design.scene.band_top = 16;
    opening.design.scene.band_bottom = 16;
    movies.push_back(opening);

    DemoMovie event01{"event01", events_archive, "EVENT01.SD3", movie_spec(random, 128, 96, 6, 1)};
    event01.design.form = forge::PictureForm::vsf1;
    event01.design.encoding.dc_precision_bits = 10;
    movies.push_back(event01);

    DemoMovie event02{"event02", events_archive, "EVENT02.SD3", movie_spec(random, 128, 96, 8, 1)};
    std::array<std::uint8_t, 64> matrix{};
    // Integer division gives pairs of rising values: 8, 8, 9, 9 and so on up to 39 at k = 63, so
    // no entry is zero and all fit a byte.
    for (std::size_t k = 0; k < matrix.size(); ++k) matrix[k] = static_cast<std::uint8_t>(8 + k / 2);
    event02.design.encoding.intra_matrix = matrix;
    // Pictures count from 0 here, so 1 is the second.
    event02.design.matrix_from_picture = 1;
    movies.push_back(event02);

    DemoMovie credits{"credits", movies_folder + "credits.sd3", "credits.sd3", movie_spec(random, 128, 64, 6, 1)};
    credits.design.audio = false;
    movies.push_back(credits);
    return movies;
}

void add_movie_assets(DemoDisc& disc, const DemoMovie& movie, const Bytes& source) {
    static constexpr std::pair<const char*, const char*> outputs[] = {
        {".mp4", "movie-mp4-v1"},
        {".json", "movie-metadata-v4"},
        {".txt", "movie-descriptor-v5"},
        {".aperture", "movie-aperture-v1"},
    };
    for (const auto& [extension, kind] : outputs) {
        Json asset = demo_asset("media/movies/" + movie.stem + extension, movie.archive, movie.member, kind);
        // The digest covers the movie's own bytes, not the archive around them, and is the same in
        // all four records.
        asset["source_sha256"] = sha256_hex(source);
        disc.add_asset(std::move(asset));
    }
}

// The full-scale movies' lengths in seconds at the default total: an opening and an ending with its credits,
// six long story scenes, twelve medium scenes and nineteen short cut scenes, as an adventure game of the time
// has them. Together 6960 seconds (116 minutes): the 4.4 GB that "about 5 GB installed" leaves beside the other
// resources, at the 5 Mbit/s that CRF 18 H.264 with 320 kbit/s sound typically takes for such footage.
constexpr std::uint32_t full_scale_seconds[] = {
    300, 720,                                                                                // opening, ending
    540, 480, 450, 420, 360, 360,                                                            // story scenes
    270, 240, 225, 225, 210, 180, 180, 160, 160, 135, 135, 135,                              // scenes
    110, 90,  90,  80,  75,  70,  65,  60,  60,  55,  50,  45,  45, 40, 35, 30, 30, 25, 20,  // events
};
constexpr std::size_t story_movies = 6;
constexpr std::size_t scene_movies = 12;
constexpr std::uint32_t full_scale_width = 640;
constexpr std::uint32_t full_scale_height = 448;

std::string numbered_stem(const char* prefix, std::size_t number) {
    return prefix + std::string(number < 10 ? "0" : "") + std::to_string(number);
}

// The short events lie in ".a" archives of seven, every other movie in a file of its own.
DemoMovie full_scale_movie(std::size_t index) {
    std::string stem = index == 0                                ? "opening"
                       : index == 1                              ? "ending"
                       : index < 2 + story_movies                ? numbered_stem("story", index - 1)
                       : index < 2 + story_movies + scene_movies ? numbered_stem("scene", index - 1 - story_movies)
                                                                 : "";
    if (stem.empty()) {
        const std::size_t event = index - 2 - story_movies - scene_movies;
        std::string archive = movies_folder + "events" + std::to_string(event / 7 + 1) + ".a";
        return {numbered_stem("event", event + 1), archive, numbered_stem("EVENT", event + 1) + ".SD3", {}};
    }
    return {stem, movies_folder + stem + ".sd3", stem + ".sd3", {}};
}

// Frames of movie `index` when all of them last `total_seconds` together (at least one cycle each).
std::uint32_t full_scale_frames(std::size_t index, double total_seconds) {
    double sum = 0;
    for (std::uint32_t seconds : full_scale_seconds) sum += seconds;
    const double frames = full_scale_seconds[index] * total_seconds / sum * 30;
    const std::uint32_t cycles = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(frames / 28 + 0.5));
    return cycles * 28;
}

void add_full_scale_movies(DemoDisc& disc) {
    DemoRandom random = disc.random("full-scale movies");
    for (std::size_t i = 0; i < std::size(full_scale_seconds); ++i) {
        DemoMovie movie = full_scale_movie(i);
        forge::LoopedMovieDesign design;
        design.scene = {full_scale_width, full_scale_height, static_cast<std::uint32_t>(random.next()), 0, 0};
        if (i < 2) design.scene.band_top = design.scene.band_bottom = 32;  // letterboxed, as openings often are
        design.frames = full_scale_frames(i, disc.movie_minutes() * 60);
        design.encoding.quantiser_scale_code = full_scale_quantiser;
        Bytes source = forge::forge_looped_movie(design);
        add_movie_assets(disc, movie, source);
        if (movie.archive.ends_with(".a")) {
            disc.add_archive_member(movie.archive, {movie.member, std::move(source)});
        } else {
            disc.add_game_file(movie.archive, std::move(source));
        }
    }
}

}  // namespace

void add_demo_movies(DemoDisc& disc) {
    if (!disc.with_movies()) return;
    if (disc.full_scale()) {
        add_full_scale_movies(disc);
        return;
    }
    DemoRandom random = disc.random("movies");
    for (const DemoMovie& movie : demo_movies(random)) {
        Bytes source = forge::forge_movie(movie.design).sd3;
        add_movie_assets(disc, movie, source);
        if (movie.archive == events_archive) {
            disc.add_archive_member(movie.archive, {movie.member, std::move(source)});
        } else {
            disc.add_game_file(movie.archive, std::move(source));
        }
    }
}

}  // namespace tessavon::setup::demo
