// Digests of installed files, kept while the files stay as they were read.
#include "install/file_digests.h"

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
    std::string digest = hash_file(file);
    const std::optional<platform::FileIdentity> after = platform::file_identity(file);
    const std::int64_t settled = started - settled_seconds * platform::file_clock_steps_per_second();
    if (before && before == after && before->modified < settled && before->changed < settled) {
        std::lock_guard lock(mutex_);
        kept_.insert_or_assign(file, Kept{*before, digest});
    }
    return digest;
}

std::optional<std::string> FileDigests::known(const fs::path& file) const {
    {
        std::lock_guard lock(mutex_);
        if (kept_.empty()) return std::nullopt;
    }
    const std::optional<platform::FileIdentity> now = platform::file_identity(file);
    if (!now) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto kept = kept_.find(file);
    if (kept == kept_.end() || kept->second.identity != *now) return std::nullopt;
    return kept->second.digest;
}

void FileDigests::forget(const fs::path& file) {
    std::lock_guard lock(mutex_);
    kept_.erase(file);
}

}  // namespace tessavon::setup
