// Digests of installed files worked out during one installation, so that a file is read once however many steps
// check it.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "install/transaction.h"
#include "platform/file_identity.h"

namespace tessavon::setup {

// Each digest is kept with the file's identity as it was read (platform::file_identity): a file whose identity
// differs now, or changed while it was read, or had changed shortly before (within the coarsest time step a file
// system keeps), counts as unread. Nothing is kept between installations. Safe to use from several threads.
class FileDigests {
public:
    // The digest of the file (hash_file), read unless it is known.
    std::string of(const std::filesystem::path& file);
    // The same, for a file whose identity the caller has just read.
    std::string of(const std::filesystem::path& file, const platform::FileIdentity& now);
    // The digest kept for the file as it is now, if any.
    std::optional<std::string> known(const std::filesystem::path& file) const;
    // The digest kept for the file with the identity the caller has just read, if any.
    std::optional<std::string> known(const std::filesystem::path& file, const platform::FileIdentity& now) const;
    // The file is about to be replaced.
    void forget(const std::filesystem::path& file);

    struct Kept {
        platform::FileIdentity identity;
        std::string digest;
    };
    // What was read of the file, as it was then, without a look at it now.
    std::optional<Kept> read_before(const std::filesystem::path& file) const;

private:

    // Kept by the path's text in shards of their own lock, so that the threads that check many files at once
    // seldom wait for one another.
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::filesystem::path::string_type, Kept> kept;
    };
    static constexpr std::size_t shard_count = 64;
    Shard& shard_of(const std::filesystem::path::string_type& text) const;
    // Hashes the file and keeps the digest when the file stayed as `before`, read no later than `started`, and had
    // settled by then.
    std::string read(const std::filesystem::path& file, const std::optional<platform::FileIdentity>& before,
                     std::int64_t started);

    mutable std::array<Shard, shard_count> shards_;
};

}  // namespace tessavon::setup
