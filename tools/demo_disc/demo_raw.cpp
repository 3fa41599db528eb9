// The demo disc's base content: game files and ".a" archives installed unchanged, and files nothing installs.
#include <cstdio>

#include "demo_disc.h"

namespace tessavon::setup::demo {
namespace {

// Fills the disc in one pass: archives with several members, then single files, then files that
// get no asset, then a root file. The three builders share one DemoRandom by reference, so adding,
// dropping or reordering a draw in one can change the bytes of whatever is made after it. Game
// data goes under demo_archive_root, and each asset pairs a target path under raw/ with that
// archive path and a member text.
const char* const folders[] = {"common", "stage01", "stage02", "system", "misc/deep/nest"};
const char* const extensions[] = {"mdl", "tex", "bin", "dat", "col"};

// The format must hold exactly one %zu, since a size_t is what snprintf receives. Three digits are
// a minimum width: 7 gives "pack007" and 1000 gives "pack1000".
std::string numbered(const char* format, std::size_t number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

std::string folder_of(std::size_t index) {
    return folders[index % std::size(folders)];
}

Bytes content(DemoRandom& random, const DemoDisc& disc) {
    // The lower bound is 1 or 64, so the zero-length cases are added explicitly as Bytes() by the
    // callers.
    return random.bytes(random.between(disc.full_scale() ? 64 : 1, disc.full_scale() ? 2048 : 3000));
}

void add_archives(DemoDisc& disc, DemoRandom& random) {
    std::size_t archives = disc.count(5, 150);
    std::size_t members = disc.count(4, 10);
    for (std::size_t a = 0; a < archives; ++a) {
        std::string folder = folder_of(a);
        std::string stem = numbered("pack%03zu", a);
        std::string archive = std::string(demo_archive_root) + folder + "/" + stem + ".a";
        std::vector<forge::GameArchiveMember> entries;
        for (std::size_t m = 0; m < members; ++m) {
            // Adding the archive index shifts the extensions between archives: archive 0 starts
            // with m00.mdl and archive 1 with m00.tex.
            entries.emplace_back(numbered("m%02zu.", m) + extensions[(a + m) % std::size(extensions)],
                                 content(random, disc));
        }
        if (a == 0) {
            // The edges of the member format: a name of exactly 16 bytes and an empty member.
            entries.emplace_back("SIXTEEN_BYTES.MD", content(random, disc));
            entries.emplace_back("empty.bin", Bytes());
        }
        std::string installed = "raw/" + folder + "/" + stem + "/";
        // Runs over entries.size() rather than members, so the two extra entries of archive 0 get
        // assets too.
        for (std::size_t m = 0; m < entries.size(); ++m) {
            const std::string& name = entries[m].name;
            if (m == 0 && entries.size() > 1) {
                // A compound member text: only its first member is copied.
                disc.add_asset(demo_asset(installed + name, archive, name + " + " + entries[1].name));
            } else if (m == 2) {
                // A member text with an entry label after ": ".
                disc.add_asset(demo_asset(installed + name, archive, name + ": " + std::to_string(a + 1)));
            } else if (a % 4 != 3 || m + 1 != members) {
                // (Every fourth archive keeps a member that nothing installs.)
                disc.add_asset(demo_asset(installed + name, archive, name));
            }
        }
        // The move comes after the loop because the loop reads the names out of entries.
        disc.add_game_archive(archive, std::move(entries));
    }
}

void add_standalone_files(DemoDisc& disc, DemoRandom& random) {
    std::size_t files = disc.count(16, 475);
    for (std::size_t f = 0; f < files; ++f) {
        // Both tables have five entries, so folder and extension advance together: file000.mdl
        // lands in stage01, file004.col in common.
        std::string folder = folder_of(f + 1);
        std::string name = numbered("file%03zu.", f) + extensions[f % std::size(extensions)];
        std::string archive = std::string(demo_archive_root) + folder + "/" + name;
        disc.add_game_file(archive, content(random, disc));
        disc.add_asset(demo_asset("raw/" + folder + "/" + name, archive, name));
    }
    disc.add_game_file(std::string(demo_archive_root) + "system/empty.dat", Bytes());
    disc.add_asset(
        demo_asset("raw/system/empty.dat", std::string(demo_archive_root) + "system/empty.dat", "empty.dat"));
}

// Files that no asset names, as on the real disc.
void add_unused_files(DemoDisc& disc, DemoRandom& random) {
    std::size_t files = disc.count(8, 40);
    for (std::size_t f = 0; f < files; ++f) {
        // No add_asset call follows, which is what leaves these files out of the plan.
        disc.add_game_file(std::string(demo_archive_root) + "unused/" + numbered("old%03zu.bin", f),
                           content(random, disc));
    }
}

}  // namespace

void add_demo_raw(DemoDisc& disc) {
    DemoRandom random = disc.random("raw");
    add_archives(disc, random);
    add_standalone_files(disc, random);
    add_unused_files(disc, random);
    // The view ends before the literal's terminating NUL, so the copied bytes end with the last CR
    // LF.
    std::string_view system = "BOOT2 = cdrom0:\\SLUS_990.77;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
    disc.add_root_file("SYSTEM.CNF", Bytes(system.begin(), system.end()));
}

}  // namespace tessavon::setup::demo
