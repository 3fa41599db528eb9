// Routing of recipe assets: member selection, output names, palette expansion, and one archive group's conversions.
#include "install/asset_routing.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "convert/font.h"
#include "convert/music.h"
#include "convert/sound_bank.h"
#include "convert/speech_normalization.h"
#include "convert/texture.h"
#include "core/error.h"
#include "disc/disc.h"
#include "forge/font_writer.h"
#include "forge/game_archive_writer.h"
#include "forge/music_writer.h"
#include "forge/sound_bank_writer.h"
#include "forge/texture_writer.h"
#include "install/resource_group.h"
#include "support/error_message.h"
#include "support/forged_disc.h"
#include "support/scratch_folder.h"

namespace tessavon::setup {
namespace {

using testing_support::ScratchFolder;
using testing_support::thrown_message;

// These tests follow a recipe asset from its description to its finished bytes. The first ones
// cover the pure helpers that pick sound members, derive output names, expand palettes and split
// paths. The fixture then forges a disc, and ResourceGroup loads one archive from it and turns
// each asset's JSON into bytes by calling those converters. Expected results are mostly computed
// by calling the converters directly, so the group tests check the routing and not the conversions
// themselves.
ArchiveMembers names_only(std::initializer_list<const char*> names) {
    ArchiveMembers members;
    for (const char* name : names) members.emplace(name, Bytes{});
    return members;
}

// One row of the selection table: the conversion kind, the members the recipe names, the archive
// to fall back on, and the expected header, body and sequence.
struct SoundCase {
    const char* kind;
    std::vector<std::string> names;
    ArchiveMembers archive;
    SoundMembers expected;
};

TEST(SoundMembers, NamedMembersWinAndMissingOnesComeFromTheArchive) {
    // The contents are empty because selection looks only at names. The archive has two header and
    // body pairs and two sequences, so the fallback has a real choice to make.
    const ArchiveMembers archive = names_only({"a.sq", "b.hd", "b.bd", "c.hd", "c.bd", "z.sq"});
    const std::vector<SoundCase> cases = {
        {"sound-bank-pcm-v1", {"x.hd", "x.bd"}, archive, {"x.hd", "x.bd", ""}},
        // the last name of each extension counts
        {"sound-bank-pcm-v1", {"x.hd", "y.hd", "q.bd", "r.bd"}, archive, {"y.hd", "r.bd", ""}},
        // no header named: the first ".hd" of the archive in name order; the body follows the header's name
        {"sound-bank-pcm-v1", {"c.bd"}, archive, {"b.hd", "c.bd", ""}},
        {"sound-bank-pcm-v1", {"whatever"}, archive, {"b.hd", "b.bd", ""}},
        {"sound-bank-pcm-v1", {"c.hd"}, archive, {"c.hd", "c.bd", ""}},
        // the sound bank never takes a sequence, even a named one
        {"sound-bank-pcm-v1", {"m.sq", "c.hd"}, archive, {"c.hd", "c.bd", ""}},
        {"music-sequence-v2", {"m.sq", "c.hd"}, archive, {"c.hd", "c.bd", "m.sq"}},
        {"music-pcm-v1", {"c.hd"}, archive, {"c.hd", "c.bd", "a.sq"}},
        // extensions are compared exactly
        {"music-pcm-v1", {"C.HD", "x.hd.bak", "s.SQ"}, archive, {"b.hd", "b.bd", "a.sq"}},
        {"sound-bank-pcm-v1", {"dir/se.hd"}, archive, {"dir/se.hd", "dir/se.bd", ""}},
    };
    for (const SoundCase& c : cases) {
        // A named member is taken even if the archive lacks it, as x.hd shows. Where no body is
        // named, the header's name with .bd is used, so c.hd leads to c.bd and not to b.bd, the
        // first body in the archive.
        const SoundMembers chosen = select_sound_members(c.kind, c.names, c.archive);
        EXPECT_EQ(chosen.header, c.expected.header) << c.kind << " " << c.names.front();
        EXPECT_EQ(chosen.body, c.expected.body) << c.kind << " " << c.names.front();
        EXPECT_EQ(chosen.sequence, c.expected.sequence) << c.kind << " " << c.names.front();
    }
    // The key joins the kind and the three names with colons. A sound bank has no sequence, so its
    // key ends in a colon and the number of fields stays the same.
    EXPECT_EQ(sound_cache_key("music-pcm-v1", {"h.hd", "h.bd", "s.sq"}), "music-pcm-v1:h.hd:h.bd:s.sq");
    EXPECT_EQ(sound_cache_key("sound-bank-pcm-v1", {"h.hd", "h.bd", ""}), "sound-bank-pcm-v1:h.hd:h.bd:");
}

TEST(SoundOutputName, SamplesFolderFileNameAndSequenceTable) {
    struct Case {
        const char* kind;
        const char* path;
        const char* expected;
    };
    // For music the .tsv rule comes before the samples rule, so music/t/samples/x.tsv becomes
    // sequence.tsv, while the same kind of path in a sound bank keeps its samples/ part. A path
    // without /samples/ inside it is reduced to its file name.
    const Case cases[] = {
        {"sound-bank-pcm-v1", "sound/se/bank01/samples/003.wav", "samples/003.wav"},
        {"sound-bank-pcm-v1", "sound/se/bank01/bank.tsv", "bank.tsv"},
        // the first "/samples/" decides
        {"music-pcm-v1", "a/samples/b/samples/001.wav", "samples/b/samples/001.wav"},
        {"music-sequence-v2", "music/track07/samples/000.wav", "samples/000.wav"},
        // a music table is always the sequence table, whatever its installed name
        {"music-sequence-v2", "music/track07/track07.tsv", "sequence.tsv"},
        {"music-pcm-v1", "music/t/samples/x.tsv", "sequence.tsv"},
        {"sound-bank-pcm-v1", "sound/x/samples/notes.tsv", "samples/notes.tsv"},
        {"sound-bank-pcm-v1", "top.tsv", "top.tsv"},
        // "samples/" at the very start is not inside "/samples/"
        {"sound-bank-pcm-v1", "samples/000.wav", "000.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(sound_output_name(c.kind, c.path), c.expected) << c.path;
}

TEST(PaletteExpansion, IndexBitsThreeAndFourAreExchanged) {
    Bytes palette(1024);
    // Entry n consists of four bytes of value n, so each output byte tells which palette entry was
    // used.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i / 4);
    // Index 0x08 has only bit 3 set and moves to entry 0x10, and 0x10 moves back to 0x08. With
    // both bits equal, as in 0x18 or 0xE7, the index stays as it is.
    const Bytes indices = {0x00, 0x08, 0x10, 0x18, 0xE7, 0xFF, 0x09};
    // entry numbers: 0, 16, 8, 24 (both bits set stay), 0xE7 (neither), 0xFF, 0x11
    const std::vector<std::uint8_t> entries = {0x00, 0x10, 0x08, 0x18, 0xE7, 0xFF, 0x11};
    const Bytes rgba = expand_palette(indices, palette);
    ASSERT_EQ(rgba.size(), indices.size() * 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The fourth byte is compared as well, so expansion has to copy alpha unchanged.
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(rgba[i * 4 + k], entries[i]) << i;
    }
    EXPECT_TRUE(expand_palette(Bytes{}, palette).empty());
    // A palette is 256 entries of 4 bytes. Anything but 1024 bytes is refused, including one byte
    // more or less.
    for (std::size_t size : {0, 1023, 1025}) {
        EXPECT_EQ(thrown_message<SetupError>([&] { expand_palette(indices, Bytes(size)); }), "Invalid map palette");
    }
}

TEST(AssetRouting, KindDefaultsToRawAndNamesSplitAtSlashAndDot) {
    EXPECT_EQ(asset_kind({{"path", "a"}}), "raw");
    EXPECT_EQ(asset_kind({{"conversion", "font-bitmap-v1"}}), "font-bitmap-v1");
    // A conversion that is not a string surfaces as the JSON library's type error, not as a
    // SetupError.
    EXPECT_THROW(asset_kind({{"conversion", 3}}), Json::type_error);
    EXPECT_TRUE(is_movie_kind("movie-mp4-v1"));
    EXPECT_FALSE(is_movie_kind("Movie-mp4-v1"));
    EXPECT_EQ(file_name_of("/archive/sound/se.a"), "se.a");
    EXPECT_EQ(file_name_of("se.a"), "se.a");
    EXPECT_EQ(extension_of("/archive/x.a"), ".a");
    // A dot counts only in the last path component, so the .a of a parent folder is not an
    // extension.
    EXPECT_EQ(extension_of("/archive/x.a/y"), "");
    // A name that merely starts with a dot has no extension.
    EXPECT_EQ(extension_of(".hd"), "");
    EXPECT_EQ(extension_of("a.b.hd"), ".hd");
    EXPECT_EQ(stem_of("media/movies/op01.mp4"), "op01");
    EXPECT_EQ(stem_of("media/movies/op01.aperture"), "op01");
    EXPECT_EQ(stem_of("a.b/c"), "c");
}

// One disc holding an archive of every member kind the group routes, and a standalone file.
class ResourceGroupTest : public ::testing::Test {
protected:
    // The body builds the member files, packs them into one archive, writes that to a disc and
    // opens the disc last. Each part is also kept in a field so that tests can compute expected
    // output from the same input.
    ResourceGroupTest() {
        sound = testing_support::two_tone_sound_bank();
        font = forge::make_game_font(forge::patterned_game_font(40, 3));
        // The map is 4 by 2 pixels, one index byte each. Tests that convert it have to pass the
        // same width and height.
        indices = forge::patterned_indices(4, 2, 5);
        palette = forge::patterned_palette(6);
        archive = forge::make_game_archive({{"se.hd", sound.header},
                                            {"se.bd", sound.body},
                                            {"font.fnt", font},
                                            {"map.idx", indices},
                                            {"map.pal", palette},
                                            {"note.txt", Bytes{'h', 'i'}}});
        // This file is not an archive, and its 3000 bytes do not end on a sector boundary, so the
        // read has to return the exact length without padding.
        standalone = Bytes(3000, 0x5A);
        forged = testing_support::forge_disc(scratch / "t.iso",
                                             {{"/archive/data.a", archive}, {"/archive/movie/op.pss", standalone}});
        disc = std::make_unique<Disc>(forged.iso, forged.elf_sha256);
    }

    // Declared first and so destroyed last: the disc goes away before the folder that holds its
    // image.
    ScratchFolder scratch;
    forge::SoundBankFiles sound;
    Bytes font, indices, palette, archive, standalone;
    testing_support::ForgedDisc forged;
    // A pointer, because the disc can only be opened in the constructor body, once the image has
    // been written.
    std::unique_ptr<Disc> disc;
    // The recipe carries only the two entries that recipe-made assets are built from: a JSON
    // catalog and a ready text.
    Json recipe = {{"catalog", {{"format", 1}, {"programs", Json::array()}}},
                   {"resource_catalog", "TESSAVON_RESOURCE_CATALOG\t1\n"}};
};

TEST_F(ResourceGroupTest, ArchiveMembersAndStandaloneFilesAreRead) {
    ResourceGroup group(*disc, recipe, "/archive/data.a");
    // One count for each member packed by the fixture.
    EXPECT_EQ(group.members().size(), 6u);
    EXPECT_EQ(group.output({{"path", "n.txt"}, {"archive", "/archive/data.a"}, {"member", "note.txt"}}),
              (Bytes{'h', 'i'}));
    // a raw asset uses its first member only; an entry label after ": " is not part of the name
    EXPECT_EQ(
        group.output(
            {{"path", "n.txt"}, {"archive", "/archive/data.a"}, {"member", "note.txt + se.hd"}, {"conversion", "raw"}}),
        (Bytes{'h', 'i'}));
    EXPECT_EQ(group.output({{"path", "n.txt"}, {"archive", "/archive/data.a"}, {"member", "note.txt: 12"}}),
              (Bytes{'h', 'i'}));

    // A path that is not an archive gives a group with a single member, named after the file
    // itself, so assets can refer to it in the same way as to archive members.
    ResourceGroup file(*disc, recipe, "/archive/movie/op.pss");
    ASSERT_EQ(file.members().size(), 1u);
    EXPECT_EQ(file.member("op.pss"), standalone);
    EXPECT_EQ(file.output({{"path", "m/op.pss"}, {"archive", "/archive/movie/op.pss"}, {"member", "op.pss"}}),
              standalone);
}

TEST_F(ResourceGroupTest, MissingMembersNameTheArchiveAndTheMember) {
    ResourceGroup group(*disc, recipe, "/archive/data.a");
    EXPECT_EQ(thrown_message<SetupError>([&] {
                  group.output({{"path", "x"}, {"archive", "/archive/data.a"}, {"member", "absent.bin"}});
              }),
              "Missing archive member: /archive/data.a:absent.bin");
    EXPECT_EQ(thrown_message<SetupError>([&] {
                  // The first member exists, so the message has to name the second one, the
                  // palette that could not be found.
                  group.output({{"path", "x.bmp"},
                                {"archive", "/archive/data.a"},
                                {"member", "map.idx + nope.pal"},
                                {"conversion", "map-bitmap-v1"},
                                {"width", 4},
                                {"height", 2}});
              }),
              "Missing archive member: /archive/data.a:nope.pal");
    // A path absent from the disc already fails when the group is constructed, before an asset is
    // requested.
    EXPECT_EQ(thrown_message<SetupError>([&] { ResourceGroup(*disc, recipe, "/archive/none.a"); }),
              "Missing disc resource: /archive/none.a");
    // An asset without a member key is a malformed recipe and surfaces as the JSON library's own
    // error.
    EXPECT_THROW(group.output({{"path", "x"}, {"archive", "/archive/data.a"}}), Json::out_of_range);
}

TEST_F(ResourceGroupTest, RecipeMadeAndExecutableAssetsReadNoDiscFile) {
    // OS.FAT is not a path in the archive store, and the group has no members. What it returns
    // comes from the recipe.
    ResourceGroup catalog(*disc, recipe, "OS.FAT");
    EXPECT_TRUE(catalog.members().empty());
    EXPECT_EQ(
        catalog.output(
            {{"path", "resources.tsv"}, {"archive", "OS.FAT"}, {"member", "x"}, {"conversion", "resource-catalog-v1"}}),
        to_bytes(as_bytes("TESSAVON_RESOURCE_CATALOG\t1\n")));
    const Bytes script = catalog.output(
        {{"path", "script.json"}, {"archive", "OS.FAT"}, {"member", "x"}, {"conversion", "script-catalog-v1"}});
    // The script catalog is the recipe's catalog object written out as JSON text, whereas the
    // resource catalog above is passed on as it stands.
    EXPECT_EQ(as_text(script), to_json_text(recipe.at("catalog")));

    // For the executable the archive name alone decides the conversion. The asset's own conversion
    // is deliberately nonsense here and makes no difference.
    ResourceGroup executable(*disc, recipe, "SLUS_990.77");
    EXPECT_EQ(
        executable.output(
            {{"path", "speech.bin"}, {"archive", "SLUS_990.77"}, {"member", "tables"}, {"conversion", "anything"}}),
        convert_speech_normalization(forged.executable));
}

TEST_F(ResourceGroupTest, PaletteKindsExpandThenConvertAsRgba) {
    ResourceGroup group(*disc, recipe, "/archive/data.a");
    // The expected bitmap is made in the same two steps: the indices are expanded to RGBA through
    // the palette, and the result is converted at 4 by 2.
    const Bytes expected = convert_rgba_texture(expand_palette(indices, palette), 4, 2);
    for (const char* kind : {"map-bitmap-v1", "pause-bitmap-v1"}) {
        EXPECT_EQ(group.output({{"path", "m.bmp"},
                                {"archive", "/archive/data.a"},
                                {"member", "map.idx + map.pal"},
                                {"conversion", kind},
                                {"width", 4},
                                {"height", 2}}),
                  expected);
        // These kinds need exactly two members, the indices and then the palette. One member and
        // three members are refused with the same message.
        for (const char* member : {"map.idx", "map.idx + map.pal + note.txt"}) {
            EXPECT_EQ(thrown_message<SetupError>([&] {
                          group.output({{"path", "m.bmp"},
                                        {"archive", "/archive/data.a"},
                                        {"member", member},
                                        {"conversion", kind},
                                        {"width", 4},
                                        {"height", 2}});
                      }),
                      "Indexed map has no palette");
        }
    }
    // Two members are present, so the count is right, but note.txt has 2 bytes instead of the 1024
    // a palette needs.
    EXPECT_EQ(thrown_message<SetupError>([&] {
                  group.output({{"path", "m.bmp"},
                                {"archive", "/archive/data.a"},
                                {"member", "map.idx + note.txt"},
                                {"conversion", "map-bitmap-v1"},
                                {"width", 4},
                                {"height", 2}});
              }),
              "Invalid map palette");
}

TEST_F(ResourceGroupTest, BankConvertersGiveEveryAssetItsNamedOutput) {
    ResourceGroup group(*disc, recipe, "/archive/data.a");
    // One font file yields several outputs, and the name at the end of an asset's path picks which
    // of them is returned.
    const NamedOutputs fonts = convert_font(font);
    for (const auto& [name, bytes] : fonts) {
        EXPECT_EQ(group.output({{"path", "font/main/" + name},
                                {"archive", "/archive/data.a"},
                                {"member", "font.fnt"},
                                {"conversion", "font-bitmap-v1"}}),
                  bytes)
            << name;
    }
    const NamedOutputs samples = convert_sound_bank(sound.header, sound.body);
    // Without this check a bank that converted to nothing would let the loop below pass without
    // comparing anything.
    ASSERT_GE(samples.size(), 2u);
    for (const auto& [name, bytes] : samples) {
        // Only the header is named. The body se.bd is derived from it, and the rest of the path
        // after sound/se/ selects the output, with a samples/ part kept.
        EXPECT_EQ(group.output({{"path", "sound/se/" + name},
                                {"archive", "/archive/data.a"},
                                {"member", "se.hd"},
                                {"conversion", "sound-bank-pcm-v1"}}),
                  bytes)
            << name;
    }
    // an output the converter did not make is the standard library's missing-key error
    EXPECT_THROW(group.output({{"path", "font/main/other.bmp"},
                               {"archive", "/archive/data.a"},
                               {"member", "font.fnt"},
                               {"conversion", "font-bitmap-v1"}}),
                 std::out_of_range);
}

TEST_F(ResourceGroupTest, MovieKindsAreLeftToTheMovieHandling) {
    // The group itself loads without trouble; the refusal comes from output() once it sees the
    // movie kind.
    ResourceGroup group(*disc, recipe, "/archive/movie/op.pss");
    EXPECT_THROW(group.output({{"path", "media/movies/op.mp4"},
                               {"archive", "/archive/movie/op.pss"},
                               {"member", "op.pss"},
                               {"conversion", "movie-mp4-v1"}}),
                 SetupError);
}

}  // namespace
}  // namespace tessavon::setup
