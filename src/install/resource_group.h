// One archive group of the resource stage: its members read once, and the conversions shared by its assets.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/named_outputs.h"
#include "convert/output_limits.h"
#include "core/bytes.h"
#include "core/json.h"
#include "disc/disc.h"
#include "disc/game_archive.h"

namespace tessavon::setup {

class ResourceGroup {
public:
    // Reads what the archive text names: nothing for "OS.FAT" and "SLUS_990.77", only the digest of a movie file
    // whose group holds nothing else, else the disc file, once.
    // `disc` and `recipe` must outlive the group. With `disc_lock`, every read of the disc holds it, so that
    // groups on several threads can share one disc. The group's `assets` (which must outlive it too) bound every
    // conversion by the "bytes" of what they install: an output that would grow past them fails at once, with
    // the message of a digest mismatch; without them conversions are not bounded.
    ResourceGroup(Disc& disc, const Json& recipe, std::string archive, std::mutex* disc_lock = nullptr,
                  std::vector<const Json*> assets = {});
    ResourceGroup(const ResourceGroup&) = delete;
    ResourceGroup& operator=(const ResourceGroup&) = delete;

    const std::string& archive() const { return archive_; }
    const ArchiveMembers& members() const { return members_; }

    // "Missing archive member: " + archive + ":" + name when the archive lacks it.
    const Bytes& member(const std::string& name) const;
    // The member's SHA-256 digest (sha256_hex), worked out once; the same failure when the archive lacks it.
    const std::string& member_sha256(const std::string& name) const;

    // The installed content of one asset of this group, routed by its archive and kind. Movie kinds are not
    // converted here: they belong to the movie handling.
    Bytes output(const Json& asset);

private:
    // What the group's assets install of one shared conversion, and which asset installs each output.
    struct SharedOutputs {
        OutputLimits limits = OutputLimits::bounded();
        std::map<std::string, std::string> paths;
        // How many of the group's assets install each output: the last of them takes it instead of a copy.
        std::map<std::string, std::size_t> uses;
    };

    Bytes disc_archive_output(const Json& asset, const std::string& kind);
    template <typename Convert>
    NamedOutputs& cached(const std::string& key, const Json& asset, const Convert& convert);
    const OutputLimits& shared_limits(const std::string& key);
    // `output`, the output `name` of the cached conversion `key`: moved out of the cache for the last of the
    // group's assets that installs it, else copied.
    Bytes hand_out(const std::string& key, const std::string& name, Bytes& output);
    void plan_shared_outputs();
    Bytes voice_output(const Json& asset, const std::string& first);
    Bytes font_output(const Json& asset, const std::string& first);
    Bytes sound_output(const Json& asset, const std::string& kind, const std::vector<std::string>& names);
    Bytes palette_output(const Json& asset, const std::vector<std::string>& names);
    Bytes read_disc_file(const std::string& path);
    std::string disc_file_sha256(const std::string& path);
    // Reads the extent into `bytes` (already of its size), holding the disc's lock when there is one.
    void read_in_turn(std::uint64_t offset, Bytes& bytes);

    Disc& disc_;
    std::mutex* disc_lock_;
    const Json& recipe_;
    std::string archive_;
    ArchiveMembers members_;
    std::map<std::string, NamedOutputs> cache_;
    std::vector<const Json*> assets_;
    std::optional<std::map<std::string, SharedOutputs>> shared_;  // by cache key, worked out once
    const OutputLimits unbounded_;
    mutable std::map<std::string, std::string> member_digests_;
};

}  // namespace tessavon::setup
