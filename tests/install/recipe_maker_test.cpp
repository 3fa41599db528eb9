// The recipe maker: sizes and digests from the installation's own routing, key order, movies, and its command.
#include "recipe_maker/recipe_maker.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/sha256.h"
#include "forge/game_archive_writer.h"
#include "forge/texture_writer.h"
#include "support/child_run.h"
#include "support/error_message.h"
#include "support/forged_disc.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

using testing_support::ScratchFolder;
using testing_support::thrown_message;

// Forges a small disc and a matching plan for each test, then checks what make_recipe adds to the
// plan, what it copies unchanged and what it refuses. The tests open the disc through a Disc
// reader, pass it to make_recipe with the plan, and compare the resulting JSON with digests
// computed from the same bytes. The last test runs the command as a child process and expects the
// text that the in-process call gives. GoogleTest builds a new fixture per test, so a test may
// alter the plan without affecting the others.
class RecipeMakerTest : public ::testing::Test {
protected:
    RecipeMakerTest() {
        disc = testing_support::forge_disc(
            scratch / "disc.iso",
            {{"/archive/a.a",
              forge::make_game_archive({{"x.bin", Bytes{1, 2, 3}}, {"p.tex", forge::patterned_rgba_texture(2, 2, 1)}})},
             {"/archive/movie/op.pss", Bytes(100, 7)}});
        Json map = {{"path", "p.bmp"},   {"archive", "/archive/a.a"},
                    {"member", "p.tex"}, {"conversion", "rgba-bitmap-v1"},
                    {"width", 2},        {"height", 2}};
        // One asset of each kind, which the tests address by position: 0 a raw member, 1 a movie,
        // 2 a converted texture, 3 the resource catalog. Changing the order breaks those indices.
        plan = {{"format", 1},
                {"layout_version", 2},
                {"game", "SLUS_990.77"},
                {"source", {{"iso_bytes", 0}, {"elf_sha256", disc.elf_sha256}}},
                {"assets",
                 {{{"path", "x.bin"}, {"archive", "/archive/a.a"}, {"member", "x.bin"}, {"extra", true}},
                  {{"path", "media/movies/op.mp4"},
                   {"archive", "/archive/movie/op.pss"},
                   {"member", "op.pss"},
                   {"conversion", "movie-mp4-v1"}},
                  map,
                  {{"path", "resources.tsv"}, {"archive", "OS.FAT"}, {"conversion", "resource-catalog-v1"}}}},
                {"deferred", Json::array()},
                {"recipe_version", 1},
                {"catalog", {{"format", 1}, {"programs", Json::array()}}},
                {"resource_catalog", "TESSAVON_RESOURCE_CATALOG\t1\n"}};
    }

    // Declared first, so the folder exists before the other members and is destroyed after them.
    ScratchFolder scratch;
    testing_support::ForgedDisc disc;
    Json plan;
};

TEST_F(RecipeMakerTest, InsertsSizeAndDigestAfterTheMemberAndKeepsEverythingElse) {
    Disc reader(disc.iso, disc.elf_sha256);
    const Json recipe = make_recipe(plan, reader);
    ASSERT_EQ(recipe.at("assets").size(), 4u);
    const Json& raw = recipe.at("assets").at(0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : raw.items()) keys.push_back(key);
    // The plan has "extra" straight after "member", so finding it last shows that the two new keys
    // were inserted, not appended.
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "archive", "member", "bytes", "sha256", "extra"}));
    EXPECT_EQ(raw.at("bytes"), 3);
    EXPECT_EQ(raw.at("sha256"), sha256_hex(Bytes{1, 2, 3}));
    // A recipe-made asset needs no member text; its size and digest follow the archive.
    const Json& catalog = recipe.at("assets").at(3);
    keys.clear();
    for (const auto& [key, value] : catalog.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "archive", "bytes", "sha256", "conversion"}));
    EXPECT_EQ(catalog.at("sha256"), sha256_hex(as_bytes("TESSAVON_RESOURCE_CATALOG\t1\n")));
    EXPECT_EQ(recipe.at("assets").at(2).at("width"), 2);
    // Apart from the assets the plan is copied as it is.
    Json without_assets = recipe;
    without_assets.erase("assets");
    Json plan_without_assets = plan;
    plan_without_assets.erase("assets");
    // Comparing the dumped text also catches keys that changed places.
    EXPECT_EQ(without_assets.dump(), plan_without_assets.dump());
}

TEST_F(RecipeMakerTest, MoviesGetTheirSourceDigestAndAPlanWithAnotherSourceIsRefused) {
    Disc reader(disc.iso, disc.elf_sha256);
    const Json recipe = make_recipe(plan, reader);
    const Json& movie = recipe.at("assets").at(1);
    // Parentheses matter here: Bytes(100, 7) is a hundred bytes of value 7, as forged for op.pss,
    // while braces would give two bytes.
    const std::string source = sha256_hex(Bytes(100, 7));
    EXPECT_EQ(movie.at("bytes"), 100);
    EXPECT_EQ(movie.at("sha256"), source);
    EXPECT_EQ(movie.at("source_sha256"), source);

    // As long as a real digest, so only its value disagrees with the movie on the disc.
    plan.at("assets").at(1)["source_sha256"] = std::string(64, 'f');
    EXPECT_EQ(thrown_message<SetupError>([&] { make_recipe(plan, reader); }), "Movie source changed: op");
}

TEST_F(RecipeMakerTest, FailsLikeTheInstallationWould) {
    Disc reader(disc.iso, disc.elf_sha256);
    plan.at("assets").at(0)["member"] = "absent.bin";
    EXPECT_EQ(thrown_message<SetupError>([&] { make_recipe(plan, reader); }),
              "Missing archive member: /archive/a.a:absent.bin");
    // The member is put back first; otherwise the missing member alone would satisfy the check for
    // any SetupError.
    plan.at("assets").at(0)["member"] = "x.bin";
    plan.at("assets").at(0)["path"] = "../outside.bin";
    EXPECT_THROW(make_recipe(plan, reader), SetupError);
    // The bad path is still in the plan, so this message also shows that the layout version is
    // checked before the assets.
    plan["layout_version"] = 3;
    EXPECT_EQ(thrown_message<SetupError>([&] { make_recipe(plan, reader); }), "Unsupported native installation plan");
}

// The suffix is joined to the name as adjacent string literals, so the macro must be a literal
// too, even where it is empty.
std::uint32_t run_maker(const std::vector<std::string>& options, const fs::path& folder) {
    return testing_support::run_child(fs::path(TESSAVON_BIN_DIR) / ("tessavon-recipe-maker" TESSAVON_EXECUTABLE_SUFFIX), options, folder).exit_code;
}

TEST_F(RecipeMakerTest, CommandWritesTheRecipeWithTheOneSerialiser) {
    write_file(scratch / "plan.json", to_json_text(plan));
    const fs::path out = scratch / "out/recipe.json";
    // The test never creates the "out" folder itself. This is an ASSERT because the comparison
    // below needs the written file.
    ASSERT_EQ(run_maker({"--plan", (scratch / "plan.json").string(), "--iso", disc.iso.string(), "--out", out.string()},
                        scratch.path()),
              0u);
    Disc reader(disc.iso, disc.elf_sha256);
    EXPECT_EQ(testing_support::file_text(out), to_json_text(make_recipe(plan, reader)));
    // Leaving out --out must end in exit code 1.
    EXPECT_EQ(run_maker({"--plan", (scratch / "plan.json").string(), "--iso", disc.iso.string()}, scratch.path()), 1u);
}

}  // namespace
}  // namespace tessavon::setup
