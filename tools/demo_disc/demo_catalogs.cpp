// The demo disc's story scripts and the two assets made from the plan itself: the resource and script catalogs.
#include "core/sha256.h"
#include "demo_disc.h"

namespace tessavon::setup::demo {
namespace {

struct DemoProgram {
    const char* file;
    const char* title;  // shown to players, so not only ASCII
};

const DemoProgram programs[] = {
    {"prologue.evs", "Prologue — 序章"},
    {"harbour.evs", "Le café du port"},
    {"finale.evs", "Finale: Tessavon"},
};

}  // namespace

void add_demo_catalogs(DemoDisc& disc) {
    DemoRandom random = disc.random("catalogs");
    for (const DemoProgram& program : programs) {
        std::string archive = std::string(demo_archive_root) + "script/" + program.file;
        std::uint64_t events = random.between(3, 40);
        Bytes script = random.bytes(64 + events * 16);
        Json entry = Json::object();
        entry["archive"] = archive;
        entry["program"] = program.title;
        entry["events"] = events;
        entry["sha256"] = sha256_hex(script);
        disc.catalog()["programs"].push_back(std::move(entry));
        disc.add_game_file(archive, std::move(script));
        disc.add_asset(demo_asset(std::string("scripts/") + program.file, archive, program.file));
    }
    disc.add_asset(demo_asset("resources.tsv", "OS.FAT", "resource catalog", "resource-catalog-v1"));
    disc.add_asset(demo_asset("scripts/catalog.json", "OS.FAT", "story script catalog", "script-catalog-v1"));
}

}  // namespace tessavon::setup::demo
