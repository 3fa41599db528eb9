// Collecting the demo disc's content and writing its image, plan and digest.
#include "demo_disc.h"

#include <stdexcept>

#include "core/files.h"
#include "core/sha256.h"
#include "disc/disc.h"
#include "forge/archive_store_writer.h"

namespace tessavon::setup::demo {

// Collects generated content in a DemoDisc and turns it into an ISO image, a JSON plan and a
// digest file. build_demo_disc creates the disc, sets its movie options and hands it to
// add_demo_families, which fills it with files, archives and asset records. write_demo_disc then
// encodes the finished disc into one list of root entries and takes the executable's digest, the
// image size and the image itself from that list.
void add_demo_families(DemoDisc& disc);

namespace {

constexpr std::uint32_t code_bytes = 0x8000;

// FNV-1a, to turn a family's name into a seed of its own.
std::uint64_t name_hash(std::string_view name) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    // Reading the characters as unsigned char keeps bytes above 0x7F from being sign-extended, so
    // the hash does not depend on whether char is signed. The product wraps modulo 2^64, as FNV-1a
    // expects.
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001B3ULL;
    return hash;
}

// The size test refuses a bare ".a", which has no name before its ending.
bool is_game_archive_path(const std::string& path) {
    return path.size() > 2 && path.ends_with(".a");
}

}  // namespace

// The state moves by an odd constant, so it passes through all 2^64 values before it repeats; the
// mixing works on a copy. Changing a constant or a shift changes the random bytes that a given
// seed produces.
std::uint64_t DemoRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t DemoRandom::below(std::uint64_t bound) {
    if (bound == 0) throw std::invalid_argument("DemoRandom::below(0)");
    // Rejection keeps the numbers uniform.
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t value;
    // With a bound of 10, UINT64_MAX % 10 is 5, so the limit is a multiple of 10 and the top six
    // values are drawn again. One call can therefore advance the state more than once.
    do value = next();
    while (value >= limit);
    return value % bound;
}

std::uint64_t DemoRandom::between(std::uint64_t low, std::uint64_t high) {
    if (high < low) throw std::invalid_argument("DemoRandom::between with high < low");
    // For the full range, high - low + 1 would wrap to 0, which below() refuses.
    if (high - low == UINT64_MAX) return next();
    return low + below(high - low + 1);
}

Bytes DemoRandom::bytes(std::size_t count) {
    Bytes bytes(count);
    // Each draw gives up to eight bytes, lowest first. Shifting them out keeps the result
    // independent of the machine's byte order. A count of 10 takes two draws and drops six bytes
    // of the second.
    for (std::size_t i = 0; i < count; i += 8) {
        std::uint64_t value = next();
        for (std::size_t j = i; j < count && j < i + 8; ++j, value >>= 8) bytes[j] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

DemoDisc::DemoDisc(std::uint64_t seed, DemoScale scale) : seed_(seed), scale_(scale) {
    // The code differs from seed to seed, so each seed gives a disc of its own digest.
    executable_.add_segment(
        {demo_code_address, random("executable").bytes(code_bytes), 0, forge::elf_loadable_segment, 5});
    executable_.add_segment(demo_data_address, demo_data_bytes);
    catalog_["format"] = 1;
    catalog_["programs"] = Json::array();
}

// Each call starts the stream from its beginning, so two calls with the same name give the same
// numbers. A family that needs more numbers must keep using one generator.
DemoRandom DemoDisc::random(std::string_view family) const {
    return DemoRandom(seed_ ^ name_hash(family));
}

// Checks only; the caller inserts afterwards. Both maps are searched because a path in both would
// lose its archive in game_files() and archive_store(), where emplace keeps the plain file that
// came first.
void DemoDisc::claim_path(const std::string& archive_path) {
    if (!archive_path.starts_with(demo_archive_root)) {
        throw std::invalid_argument("Demo game files live below /archive/: " + archive_path);
    }
    if (files_.contains(archive_path) || archives_.contains(archive_path)) {
        throw std::invalid_argument("Demo game file added twice: " + archive_path);
    }
}

void DemoDisc::add_game_file(const std::string& archive_path, Bytes content) {
    claim_path(archive_path);
    files_.emplace(archive_path, std::move(content));
}

void DemoDisc::add_game_archive(const std::string& archive_path, std::vector<forge::GameArchiveMember> members) {
    if (!is_game_archive_path(archive_path)) throw std::invalid_argument("Game archives end with .a: " + archive_path);
    claim_path(archive_path);
    archives_.emplace(archive_path, std::move(members));
}

void DemoDisc::add_archive_member(const std::string& archive_path, forge::GameArchiveMember member) {
    auto archive = archives_.find(archive_path);
    if (archive == archives_.end()) {
        // This also checks the ending, the folder and that no plain file has the path, and throws
        // before anything is stored.
        add_game_archive(archive_path, {});
        archive = archives_.find(archive_path);
    }
    for (const forge::GameArchiveMember& existing : archive->second) {
        if (existing.name == member.name) {
            throw std::invalid_argument("Demo archive member added twice: " + archive_path + ":" + member.name);
        }
    }
    archive->second.push_back(std::move(member));
}

void DemoDisc::add_root_file(const std::string& name, Bytes content) {
    for (const auto& [existing, bytes] : root_files_) {
        if (existing == name) throw std::invalid_argument("Demo root file added twice: " + name);
    }
    // demo_root_entries supplies these three itself, so accepting one here would give the image
    // two entries of the same name.
    if (name == game_identifier || name == "OS.FAT" || name == "OS.SNP") {
        throw std::invalid_argument("Demo root file is made by the generator: " + name);
    }
    root_files_.emplace_back(name, std::move(content));
}

void DemoDisc::add_asset(Json asset) {
    assets_.push_back(std::move(asset));
}

void DemoDisc::add_deferred(Json entry) {
    deferred_.push_back(std::move(entry));
}

bool DemoDisc::has_game_file(const std::string& archive_path) const {
    return files_.contains(archive_path) || archives_.contains(archive_path);
}

// An archive is encoded anew on each call. For a path that was never added, at() throws
// std::out_of_range.
Bytes DemoDisc::game_file(const std::string& archive_path) const {
    if (auto file = files_.find(archive_path); file != files_.end()) return file->second;
    return forge::make_game_archive(archives_.at(archive_path));
}

std::map<std::string, Bytes> DemoDisc::game_files() const {
    std::map<std::string, Bytes> files = files_;
    for (const auto& [path, members] : archives_) files.emplace(path, forge::make_game_archive(members));
    return files;
}

forge::ArchiveStore DemoDisc::archive_store() const {
    // The files are laid out from where the disc keeps them; only the ".a" archives are encoded here.
    std::map<std::string, Bytes> encoded;
    // Points into files_ and encoded. The pointers stay valid because a std::map does not move its
    // elements when others are inserted, but encoded must live until the store is made.
    std::map<std::string, const Bytes*> files;
    for (const auto& [path, content] : files_) files.emplace(path, &content);
    for (const auto& [path, members] : archives_) {
        const Bytes& archive = encoded.emplace(path, forge::make_game_archive(members)).first->second;
        files.emplace(path, &archive);
    }
    return forge::make_archive_store_by_reference(files);
}

Json demo_asset(std::string_view path, std::string_view archive, std::string_view member, std::string_view conversion) {
    Json asset = Json::object();
    asset["path"] = path;
    asset["archive"] = archive;
    asset["member"] = member;
    // make_resource_catalog lists an asset without this key as "raw".
    if (!conversion.empty()) asset["conversion"] = conversion;
    return asset;
}

DemoDisc build_demo_disc(std::uint64_t seed, DemoScale scale, bool with_movies, double movie_minutes) {
    DemoDisc disc(seed, scale);
    // The movie options must be set before the families run: add_demo_movies reads them and adds
    // nothing while movies are off.
    disc.set_with_movies(with_movies);
    disc.set_movie_minutes(movie_minutes);
    add_demo_families(disc);
    return disc;
}

Json make_plan(const DemoDisc& disc, std::uint64_t iso_bytes, const std::string& elf_sha256) {
    Json plan = Json::object();
    plan["format"] = 1;
    plan["layout_version"] = 2;
    plan["game"] = game_identifier;
    plan["source"] = Json::object();
    plan["source"]["iso_bytes"] = iso_bytes;
    plan["source"]["elf_sha256"] = elf_sha256;
    plan["assets"] = disc.assets();
    plan["deferred"] = disc.deferred();
    plan["recipe_version"] = 1;
    plan["catalog"] = disc.catalog();
    plan["resource_catalog"] = make_resource_catalog(disc.assets());
    return plan;
}

std::vector<forge::IsoRootEntry> demo_root_entries(const DemoDisc& disc) {
    forge::ArchiveStore store = disc.archive_store();
    std::vector<forge::IsoRootEntry> entries;
    // The executable must stay first, because write_demo_disc takes the digest from the front
    // entry.
    entries.emplace_back(game_identifier, disc.executable().write());
    entries.emplace_back("OS.FAT", std::move(store.fat));
    entries.emplace_back("OS.SNP", std::move(store.snp));
    for (const auto& [name, content] : disc.root_files()) entries.emplace_back(name, content);
    return entries;
}

DemoDiscOutput write_demo_disc(const DemoDisc& disc, const std::filesystem::path& out,
                               const std::optional<std::filesystem::path>& root_folder) {
    // Encoded once and used for the digest, the size, the image and the root folder, so that all
    // of them describe the same bytes.
    std::vector<forge::IsoRootEntry> entries = demo_root_entries(disc);
    DemoDiscOutput output;
    output.iso = out / "Tessavon.iso";
    output.plan = out / "plan.json";
    output.elf_sha256_file = out / "elf_sha256.txt";
    output.elf_sha256 = sha256_hex(entries.front().content);
    output.iso_bytes = forge::iso_image_size(entries);

    std::filesystem::create_directories(out);
    forge::write_iso_image(output.iso, entries);
    write_file(output.plan, to_json_text(make_plan(disc, output.iso_bytes, output.elf_sha256)));
    write_file(output.elf_sha256_file, output.elf_sha256);
    if (root_folder) {
        std::filesystem::create_directories(*root_folder);
        for (const forge::IsoRootEntry& entry : entries) write_file(*root_folder / entry.name, entry.content);
    }
    return output;
}

}  // namespace tessavon::setup::demo
