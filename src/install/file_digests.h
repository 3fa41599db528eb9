// Digests of installed files worked out during one installation, so that a file is read once however many steps
// check it.
#pragma once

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
    // The digest kept for the file as it is now, if any.
    std::optional<std::string> known(const std::filesystem::path& file) const;
    // The file is about to be replaced.
    void forget(const std::filesystem::path& file);

private:
    struct Kept {
        platform::FileIdentity identity;
        std::string digest;
    };

    mutable std::mutex mutex_;
    std::unordered_map<std::filesystem::path, Kept, PathHash> kept_;
};

}  // namespace tessavon::setup
