// Digests of installed files, kept while the files stay as they were read.
#include "install/file_digests.h"

#include <functional>

#include "core/sha256.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Some file systems keep modification times in steps of two seconds: a change that soon after the previous one
// could leave the times as they were.
constexpr std::int64_t settled_seconds = 3;

}  // namespace

std::string FileDigests::of(const fs::path& file) {
    if (std::optional<std::string> digest = known(file)) return *digest;
    const std::int64_t started = platform::file_clock_now();
    const std::optional<platform::FileIdentity> before = platform::file_identity(file);
    return read(file, before, started);
}

std::string FileDigests::read(const fs::path& file, const std::optional<platform::FileIdentity>& before,
                              std::int64_t started) {
    std::string digest = hash_file(file);
    const std::optional<platform::FileIdentity> after = platform::file_identity(file);
    const std::int64_t settled = started - settled_seconds * platform::file_clock_steps_per_second();
    if (before && before == after && before->modified < settled && before->changed < settled) {
        Shard& shard = shard_of(file.native());
        std::lock_guard lock(shard.mutex);
        shard.kept.insert_or_assign(file.native(), Kept{*before, digest});
    }
    return digest;
}

FileDigests::Shard& FileDigests::shard_of(const fs::path::string_type& text) const {
    return shards_[std::hash<fs::path::string_type>{}(text) % shard_count];
}

std::string FileDigests::of(const fs::path& file, const platform::FileIdentity& now) {
    if (std::optional<std::string> digest = known(file, now)) return *digest;
    // The caller's look stands for the one before reading; it was taken a moment before this clock reading.
    return read(file, now, platform::file_clock_now());
}

std::optional<std::string> FileDigests::known(const fs::path& file) const {
    const Shard& shard = shard_of(file.native());
    {
        std::lock_guard lock(shard.mutex);
        if (!shard.kept.contains(file.native())) return std::nullopt;
    }
    const std::optional<platform::FileIdentity> now = platform::file_identity(file);
    if (!now) return std::nullopt;
    return known(file, *now);
}

std::optional<std::string> FileDigests::known(const fs::path& file, const platform::FileIdentity& now) const {
    const Shard& shard = shard_of(file.native());
    std::lock_guard lock(shard.mutex);
    auto kept = shard.kept.find(file.native());
    if (kept == shard.kept.end() || kept->second.identity != now) return std::nullopt;
    return kept->second.digest;
}

std::optional<FileDigests::Kept> FileDigests::read_before(const fs::path& file) const {
    const Shard& shard = shard_of(file.native());
    std::lock_guard lock(shard.mutex);
    auto kept = shard.kept.find(file.native());
    if (kept == shard.kept.end()) return std::nullopt;
    return kept->second;
}

void FileDigests::forget(const fs::path& file) {
    Shard& shard = shard_of(file.native());
    std::lock_guard lock(shard.mutex);
    shard.kept.erase(file.native());
}

}  // namespace tessavon::setup
