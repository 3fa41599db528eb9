// The demo disc's pictures, font and text tables: every bitmap kind, the font, the four game text
// tables and the speech projection tables in the boot executable.
#include <cstdio>

#include "demo_disc.h"
#include "forge/font_writer.h"
#include "forge/speech_table_writer.h"
#include "forge/text_table_writer.h"
#include "forge/texture_writer.h"

namespace tessavon::setup::demo {
namespace {

// Fills the disc with forged pictures, palettes, a font and text tables, and adds a plan record
// for each output to be installed. Most sources become members of a few shared archives, some are
// standalone game files, and the speech tables go straight into the boot executable. One random
// source runs through all the steps by reference, so their order and number of draws decide the
// content. Several inputs are edge cases on purpose: tiny or cut pictures, empty texts, control
// characters and extreme numbers.
const std::string pictures_archive = std::string(demo_archive_root) + "picture/effects.a";
const std::string maps_archive = std::string(demo_archive_root) + "picture/maps.a";
const std::string text_archive = std::string(demo_archive_root) + "text/tables.a";

// Shift-JIS texts (kept as separate literals so no hex escape runs into the next character).
const std::string sjis_hello = "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD";      // こんにちは
// The second byte of the first character is 0x5C, the code of an ASCII backslash. Code that
// handles this text byte by byte would mistake it for one.
const std::string sjis_sword = "\x83\x5C\x81\x5B\x83\x68";                      // ソード
const std::string sjis_key = "\x8C\xAE";                                        // 鍵
const std::string sjis_old_map = "\x8C\xC3\x82\xA2\x92\x6E\x90\x7D";            // 古い地図
const std::string sjis_open_door = "\x94\xE0\x82\xF0\x8A\x4A\x82\xAF\x82\xE9";  // 扉を開ける
const std::string sjis_harbour = "\x8D\x60";                                    // 港

// The format must hold exactly one size_t conversion such as %03zu. The width is a minimum, so
// 1000 would print four digits, and a result over 63 characters is cut.
std::string numbered(const char* format, std::size_t number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// Each call advances the shared source by one value and keeps its low 32 bits, so an added call
// changes every later seed of this family.
std::uint32_t seed_of(DemoRandom& random) {
    return static_cast<std::uint32_t>(random.next());
}

// The size keys follow those of demo_asset, which keeps the key order the same in all picture
// records.
Json picture_asset(const std::string& path, const std::string& archive, const std::string& member, const char* kind,
                   std::uint32_t width, std::uint32_t height) {
    Json asset = demo_asset(path, archive, member, kind);
    asset["width"] = width;
    asset["height"] = height;
    return asset;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// Effect textures: 16-bit and 8-bit, odd sizes among them, one 8-bit source shorter than its picture.
void add_effects(DemoDisc& disc, DemoRandom& random) {
    const Size sizes[] = {{32, 16}, {17, 9}, {64, 64}, {1, 1}};
    // The small count of 4 uses each size exactly once.
    std::size_t count = disc.count(4, 300);
    for (std::size_t i = 0; i < count; ++i) {
        Size size = sizes[i % std::size(sizes)];
        std::string name = numbered("fx%03zu.t16", i);
        disc.add_archive_member(pictures_archive,
                                {name, forge::patterned_rgb16_texture(size.width, size.height, seed_of(random))});
        disc.add_asset(picture_asset(numbered("pictures/effects/fx%03zu.bmp", i), pictures_archive, name,
                                     "effect-bitmap-v1", size.width, size.height));
    }
    std::size_t indexed = disc.count(3, 150);
    for (std::size_t i = 0; i < indexed; ++i) {
        // Shifted by one against the loop above, so the three small-scale pictures are 17 x 9, 64
        // x 64 and 1 x 1.
        Size size = sizes[(i + 1) % std::size(sizes)];
        Bytes pixels = forge::patterned_indices(size.width, size.height, seed_of(random));
        // Picture 0 is 17 x 9, so 17 / 2 = 8 entries are cut from the end while its record still
        // states the full size. With the 1 x 1 size first, the half width would be 0 and nothing
        // would be cut.
        if (i == 0) pixels.resize(pixels.size() - size.width / 2);  // the game stores some without their last pixels
        std::string name = numbered("glow%03zu.t8", i);
        disc.add_archive_member(pictures_archive, {name, std::move(pixels)});
        disc.add_asset(picture_asset(numbered("pictures/effects/glow%03zu.bmp", i), pictures_archive, name,
                                     "effect-index-bitmap-v1", size.width, size.height));
    }
}

// Sky and logo backgrounds as standalone 32-bit files, and a palette shown as a 256 x 1 picture.
void add_backgrounds(DemoDisc& disc, DemoRandom& random) {
    const Size sizes[] = {{191, 25}, {64, 32}};
    std::size_t count = disc.count(2, 60);
    for (std::size_t i = 0; i < count; ++i) {
        Size size = sizes[i % std::size(sizes)];
        std::string name = numbered("sky%03zu.rgba", i);
        // The file is its own archive: the record gives the full path as the archive and the bare
        // file name as the member.
        std::string archive = std::string(demo_archive_root) + "picture/" + name;
        disc.add_game_file(archive, forge::patterned_rgba_texture(size.width, size.height, seed_of(random)));
        disc.add_asset(picture_asset(numbered("pictures/backgrounds/sky%03zu.bmp", i), archive, name, "rgba-bitmap-v1",
                                     size.width, size.height));
    }
    // This joins the archive that add_effects has begun; add_archive_member would create it if it
    // were not there.
    disc.add_archive_member(pictures_archive, {"effects.pal", forge::patterned_palette(seed_of(random))});
    disc.add_asset(
        picture_asset("pictures/palettes/effects.bmp", pictures_archive, "effects.pal", "rgba-bitmap-v1", 256, 1));
}

// Map and pause screens: pixel indices and their palette, expanded by the installation.
void add_maps(DemoDisc& disc, DemoRandom& random) {
    // The two counts are the numbers of screens at the small and the full scale, as passed to
    // disc.count.
    struct Screen {
        const char* stem;
        const char* kind;
        std::size_t small, full;
        Size size;
    };
    const Screen screens[] = {{"map", "map-bitmap-v1", 2, 40, {40, 30}}, {"pause", "pause-bitmap-v1", 1, 8, {64, 48}}};
    for (const Screen& screen : screens) {
        for (std::size_t i = 0; i < disc.count(screen.small, screen.full); ++i) {
            std::string indices = std::string(screen.stem) + numbered("%02zu.idx", i);
            std::string palette = std::string(screen.stem) + numbered("%02zu.pal", i);
            // Indices and palette draw their seeds in separate statements. As arguments of one
            // function call their order would be up to the compiler, and the disc could differ
            // between platforms.
            disc.add_archive_member(
                maps_archive,
                {indices, forge::patterned_indices(screen.size.width, screen.size.height, seed_of(random))});
            disc.add_archive_member(maps_archive, {palette, forge::patterned_palette(seed_of(random))});
            // One picture needs two members, so the member key names both, as in "map00.idx +
            // map00.pal".
            disc.add_asset(picture_asset("pictures/" + std::string(screen.stem) + numbered("/%02zu.bmp", i),
                                         maps_archive, indices + " + " + palette, screen.kind, screen.size.width,
                                         screen.size.height));
        }
    }
}

// The one font: both outputs come from one conversion of the same member.
void add_font(DemoDisc& disc, DemoRandom& random) {
    std::string archive = std::string(demo_archive_root) + "font/font.a";
    disc.add_archive_member(archive,
                            {"dialogue.fnt", forge::make_game_font(forge::patterned_game_font(1832, seed_of(random)))});
    disc.add_asset(demo_asset("font/atlas.bmp", archive, "dialogue.fnt", "font-bitmap-v1"));
    disc.add_asset(demo_asset("font/font.tsv", archive, "dialogue.fnt", "font-bitmap-v1"));
}

Bytes word_table(std::size_t context) {
    forge::WordTable table;
    // Only the fourth word depends on the context, for example "harbour1" for context 1. The
    // others cover an empty word, punctuation, two-byte characters and, at the end, single bytes
    // above ASCII.
    table.words = {"", sjis_hello, "...", "harbour" + std::to_string(context), ".S", sjis_sword, "\xB1\xB2\xB3"};
    table.trailer = {0xCD, 0xCD, 0xCD};  // bytes after the word area are not read
    return forge::make_word_table(table);
}

Bytes interaction_table(DemoRandom& random, std::size_t scene) {
    std::vector<forge::Interaction> records;
    // Values that are awkward to print: negative zero, very small and large exponents, and
    // 123456789, which a float can only hold as 123456792.
    const std::array<float, 4> floats[] = {
        {0.1f, 1.0f, 1e-05f, 123456789.0f}, {-0.0f, 0.0f, -2.5f, 1e9f}, {3.14159274f, -1e-30f, 65504.0f, 0.5f}};
    // Scenes 0, 1 and 2 get 3, 4 and 5 records, then the cycle repeats. Three is the least, so
    // each row of floats is used in every table.
    for (std::size_t r = 0; r < 3 + scene % 3; ++r) {
        forge::Interaction record;
        for (std::int32_t& value : record.values) value = static_cast<std::int32_t>(random.next());
        record.floats = floats[r % std::size(floats)];
        // The length is given because a plain "\0\0\0" literal would end at its first zero and
        // append nothing. Only the first record has these trailing zero bytes.
        record.first_text = r == 0 ? sjis_open_door + std::string("\0\0\0", 3) : "Look\tclosely";
        // The second record has no second text; the others join two Shift-JIS words with a real
        // backslash.
        record.second_text = r == 1 ? "" : sjis_harbour + "\\" + sjis_sword;
        records.push_back(std::move(record));
    }
    return forge::make_interaction_table(records);
}

void add_text_tables(DemoDisc& disc, DemoRandom& random) {
    for (std::size_t i = 0; i < disc.count(2, 30); ++i) {
        std::string name = numbered("speech%02zu.wrd", i);
        disc.add_archive_member(text_archive, {name, word_table(i)});
        disc.add_asset(
            demo_asset(numbered("text/speech/vocabulary%02zu.tsv", i), text_archive, name, "speech-vocabulary-v1"));
    }
    // The fixed rows come first and hold the extreme values; the loop adds random ones, making 7
    // rows at the small scale and 403 at the full scale.
    std::vector<forge::MotionSound> cues = {{1, 2, 3, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0x8000}, {12, 0, 7, 1}};
    for (std::size_t r = 0; r < disc.count(4, 400); ++r) {
        // Draws inside braces run from left to right by the language rules, so the fields get the
        // same values with every compiler. The last field is 0 or 1.
        cues.push_back({static_cast<std::uint16_t>(random.next()), static_cast<std::uint16_t>(random.next()),
                        static_cast<std::uint16_t>(random.next()), static_cast<std::uint16_t>(random.below(2))});
    }
    disc.add_archive_member(text_archive, {"motion.mse", forge::make_motion_sound_table(cues)});
    disc.add_asset(demo_asset("text/motion_sounds.tsv", text_archive, "motion.mse", "motion-sounds-v1"));

    // The fixed items cover a negative number, the largest and smallest 32-bit values, empty lists
    // and an empty text. The smallest is written as a subtraction because 2147483648 itself does
    // not fit an int. Tab, line feed and backslash appear in the texts because the output is a
    // tab-separated file.
    std::vector<forge::InventoryItem> items = {
        {1, {0, -1, 5}, {2147483647, -2147483647 - 1}, sjis_key, "Opens the\tharbour\\gate"},
        {-7, {3, 4, 5}, {6, 7}, sjis_old_map, "Line one\nline two"},
        {42, {}, {}, sjis_sword, ""},
    };
    // The small scale adds none and draws nothing here. At the full scale the numbers run from 100
    // to 299, clear of the fixed 1, -7 and 42.
    for (std::size_t r = 0; r < disc.count(0, 200); ++r) {
        items.push_back({static_cast<std::int32_t>(100 + r),
                         {static_cast<std::int32_t>(random.next())},
                         {},
                         "item" + std::to_string(r),
                         sjis_hello});
    }
    // The inventory is a standalone file: its archive has one member named after it.
    std::string inventory = std::string(demo_archive_root) + "text/items.itd";
    disc.add_game_file(inventory, forge::make_inventory_table(items));
    disc.add_asset(demo_asset("text/inventory.tsv", inventory, "items.itd", "inventory-tsv-v1"));

    for (std::size_t i = 0; i < disc.count(2, 60); ++i) {
        std::string name = numbered("scene%02zu.ana", i);
        // The index sets both the name and the number of records, so scene01.ana holds four.
        disc.add_archive_member(text_archive, {name, interaction_table(random, i)});
        disc.add_asset(
            demo_asset(numbered("text/interactions/scene%02zu.tsv", i), text_archive, name, "interaction-tsv-v1"));
    }
}

// The speech projection tables live in the boot executable's data segment at their fixed addresses.
void add_speech_normalization(DemoDisc& disc, DemoRandom& random) {
    // The tables are written into the disc's own executable, so this must happen before the root
    // entries are made from it. The remainder limits the pattern seed to 0 to 999.
    forge::place_speech_tables(disc.executable(), forge::patterned_speech_tables(seed_of(random) % 1000));
    disc.add_asset(
        demo_asset("speech/normalization.lsn", "SLUS_990.77", "speech projection tables", "speech-normalization-v1"));
}

}  // namespace

void add_demo_pictures(DemoDisc& disc) {
    // The steps below share this source, so swapping two of them, or changing a count in one,
    // alters the content of those after it. Other families have their own source and are not
    // affected. The order also sets that of the asset records in the plan.
    DemoRandom random = disc.random("pictures");
    add_effects(disc, random);
    add_backgrounds(disc, random);
    add_maps(disc, random);
    add_font(disc, random);
    add_text_tables(disc, random);
    add_speech_normalization(disc, random);
}

}  // namespace tessavon::setup::demo
