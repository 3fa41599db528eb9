// The demo disc: a deterministic stand-in for the supported disc, its asset plan and its executable digest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "forge/archive_store_writer.h"
#include "forge/elf_writer.h"
#include "forge/game_archive_writer.h"
#include "forge/iso_writer.h"

namespace tessavon::setup::demo {

// Game files of the demo disc live below this archive folder.
inline constexpr std::string_view demo_archive_root = "/archive/";

// The boot executable starts with a code segment and a zero-filled data segment that families write tables into.
inline constexpr std::uint32_t demo_code_address = 0x00100000;
inline constexpr std::uint32_t demo_data_address = 0x00300000;
inline constexpr std::uint32_t demo_data_bytes = 0x00060000;

// The full-scale movies' total length unless a quicker run asks for less.
inline constexpr double full_scale_movie_minutes = 6960.0 / 60;

enum class DemoScale {
    small,  // installs in seconds: a few of every kind
    full,   // mirrors the supported disc's mix of 30719 assets, for benchmarks
};

// Random numbers that are the same on every platform and standard library (splitmix64).
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    // Uniform in [0, bound); bound must not be 0.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high);
    Bytes bytes(std::size_t count);

private:
    std::uint64_t state_;
};

// Everything a demo disc holds, collected family by family before it is written.
class DemoDisc {
public:
    DemoDisc(std::uint64_t seed, DemoScale scale);

    // Movies are added only when asked for (the installation's movie stage comes later).
    bool with_movies() const { return with_movies_; }
    void set_with_movies(bool with_movies) { with_movies_ = with_movies; }
    // The full-scale movies' total length in minutes; their lengths keep their proportions.
    double movie_minutes() const { return movie_minutes_; }
    void set_movie_minutes(double minutes) { movie_minutes_ = minutes; }

    std::uint64_t seed() const { return seed_; }
    DemoScale scale() const { return scale_; }
    bool full_scale() const { return scale_ == DemoScale::full; }
    // `small` at the small scale, `full` at the full scale.
    std::size_t count(std::size_t small, std::size_t full) const { return full_scale() ? full : small; }
    // A random source of its own per family, so one family's content does not shift another's.
    DemoRandom random(std::string_view family) const;

    // A game file by archive path (it must begin with "/archive/"; a path is used once).
    void add_game_file(const std::string& archive_path, Bytes content);
    // A ".a" game archive; members are written in the order added.
    void add_game_archive(const std::string& archive_path, std::vector<forge::GameArchiveMember> members);
    // One more member of a ".a" game archive, made when it does not exist yet.
    void add_archive_member(const std::string& archive_path, forge::GameArchiveMember member);
    // A file of the image's root directory besides "SLUS_990.77", "OS.FAT" and "OS.SNP".
    void add_root_file(const std::string& name, Bytes content);
    // The boot executable; families place their tables into its segments or add segments.
    forge::ElfWriter& executable() { return executable_; }
    const forge::ElfWriter& executable() const { return executable_; }

    // A plan asset record ("path", "archive", "member", then "conversion" and the kind's keys), in plan order.
    void add_asset(Json asset);
    void add_deferred(Json entry);
    // The story script catalog object: "format" and "programs" (each "archive", "program", "events", "sha256").
    Json& catalog() { return catalog_; }

    bool has_game_file(const std::string& archive_path) const;
    // The bytes of a game file (a ".a" archive encoded from its members).
    Bytes game_file(const std::string& archive_path) const;
    // Every game file by archive path, archives encoded.
    std::map<std::string, Bytes> game_files() const;
    // "OS.FAT" and "OS.SNP" of every game file.
    forge::ArchiveStore archive_store() const;
    const std::vector<std::pair<std::string, Bytes>>& root_files() const { return root_files_; }
    const Json& assets() const { return assets_; }
    const Json& deferred() const { return deferred_; }
    const Json& catalog() const { return catalog_; }

private:
    void claim_path(const std::string& archive_path);

    std::uint64_t seed_;
    DemoScale scale_;
    bool with_movies_ = false;
    double movie_minutes_ = full_scale_movie_minutes;
    std::map<std::string, Bytes> files_;
    std::map<std::string, std::vector<forge::GameArchiveMember>> archives_;
    std::vector<std::pair<std::string, Bytes>> root_files_;
    forge::ElfWriter executable_;
    Json assets_ = Json::array();
    Json deferred_ = Json::array();
    Json catalog_ = Json::object();
};

// A plan asset record with its first keys in order; "conversion" is left out when empty (a raw copy).
Json demo_asset(std::string_view path, std::string_view archive, std::string_view member,
                std::string_view conversion = {});

// The demo disc of a seed and scale: every family's content, added in a fixed order.
DemoDisc build_demo_disc(std::uint64_t seed, DemoScale scale, bool with_movies = false,
                         double movie_minutes = full_scale_movie_minutes);

// The resource catalog text of a plan's assets: an archive row per game archive, then its file rows.
std::string make_resource_catalog(const Json& assets);

// The asset plan: a recipe whose assets lack "bytes" and "sha256".
Json make_plan(const DemoDisc& disc, std::uint64_t iso_bytes, const std::string& elf_sha256);

// The image's root entries: the boot executable, the archive store and the extra root files.
std::vector<forge::IsoRootEntry> demo_root_entries(const DemoDisc& disc);

struct DemoDiscOutput {
    std::filesystem::path iso;
    std::filesystem::path plan;
    std::filesystem::path elf_sha256_file;
    std::uint64_t iso_bytes = 0;
    std::string elf_sha256;
};

// Writes <out>/Tessavon.iso, <out>/plan.json and <out>/elf_sha256.txt (the digest, no line feed);
// with a root folder, also the image's root files as plain files there.
DemoDiscOutput write_demo_disc(const DemoDisc& disc, const std::filesystem::path& out,
                               const std::optional<std::filesystem::path>& root_folder = std::nullopt);

}  // namespace tessavon::setup::demo
