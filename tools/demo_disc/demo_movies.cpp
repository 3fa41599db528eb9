// The demo disc's movies: a standalone SD3 file, two members of a ".a" archive (one whose second picture
// carries a quantiser matrix) and a silent movie, each installed as its four movie files.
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

}  // namespace

void add_demo_movies(DemoDisc& disc) {
    if (!disc.with_movies()) return;
    DemoRandom random = disc.random("movies");
    for (const DemoMovie& movie : demo_movies(random)) {
        Bytes source = forge::forge_movie(movie.design).sd3;
        // This must come before the branches below, which move the source away; afterwards the
        // digest would no longer be that of the movie.
        add_movie_assets(disc, movie, source);
        if (movie.archive == events_archive) {
            disc.add_archive_member(movie.archive, {movie.member, std::move(source)});
        } else {
            disc.add_game_file(movie.archive, std::move(source));
        }
    }
}

}  // namespace tessavon::setup::demo
