// One archive group of the resource stage: its members read once, and the conversions shared by its assets.
#include "install/resource_group.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "convert/convert_member.h"
#include "convert/font.h"
#include "convert/music.h"
#include "convert/sound_bank.h"
#include "convert/speech_normalization.h"
#include "convert/voice_bank.h"
#include "core/error.h"
#include "core/sha256.h"
#include "install/asset_routing.h"
#include "install/recipe.h"

namespace tessavon::setup {

namespace {

// Turns each asset of an archive group into the bytes to install. The constructor reads the
// group's archive once and keeps its members; output() then picks a route from the archive text
// and the asset's kind, and the routes for disc archives find their source bytes through member().
// Voice, font and sound conversions yield several named outputs at a time, so the results stay in
// a map shared by later assets of the group, and each asset takes its own output from there by
// name.
Bytes text_bytes(const std::string& text) {
    return to_bytes(as_bytes(text));
}

// A missing output name fails with the standard library's out-of-range error.
Bytes named_output(const NamedOutputs& outputs, const std::string& name) {
    return outputs.at(name);
}

// An output that outgrows the recipe's size can only differ from it.
[[noreturn]] void throw_mismatch(const std::string& path) {
    throw SetupError("Native converter output differs from reference: " + path);
}

// The recipe's size of what the asset installs, or no limit when it gives none (a plan being measured).
std::uint64_t asset_limit(const Json& asset) {
    auto bytes = asset.find("bytes");
    return bytes != asset.end() && bytes->is_number_unsigned() ? bytes->get<std::uint64_t>() : no_output_limit;
}

// Every asset of the group is a movie: nothing of the file is converted here. A record that cannot be read is
// left to fail where it always has.
bool only_movies(const std::vector<const Json*>& assets) {
    if (assets.empty()) return false;
    try {
        for (const Json* asset : assets) {
            if (!is_movie_kind(asset_kind(*asset))) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

ResourceGroup::ResourceGroup(Disc& disc, const Json& recipe, std::string archive, std::mutex* disc_lock,
                             std::vector<const Json*> assets)
    : disc_(disc), disc_lock_(disc_lock), recipe_(recipe), archive_(std::move(archive)), assets_(std::move(assets)) {
    if (archive_ == recipe_archive || archive_ == executable_archive) return;
    if (extension_of(archive_) != ".a" && only_movies(assets_)) {
        // A movie file's group needs only its digest: the workers read the movie themselves.
        member_digests_.emplace(std::string(file_name_of(archive_)), disc_file_sha256(archive_));
        return;
    }
    Bytes file = read_disc_file(archive_);
    if (extension_of(archive_) == ".a") {
        members_ = parse_archive(file);
    } else {
        members_.emplace(std::string(file_name_of(archive_)), std::move(file));
    }
}

Bytes ResourceGroup::read_disc_file(const std::string& path) {
    if (disc_lock_ == nullptr) return disc_.read_archive_file(path);
    // The buffer is made, and its pages touched, before this thread takes its turn at the disc.
    const Extent extent = disc_.archive_file_extent(path);
    require(extent.size <= max_disc_read_bytes, "ISO file extent is invalid");
    Bytes bytes(static_cast<std::size_t>(extent.size));
    read_in_turn(extent.offset, bytes);
    return bytes;
}

void ResourceGroup::read_in_turn(std::uint64_t offset, Bytes& bytes) {
    if (disc_lock_ == nullptr) return disc_.read_extent_into(offset, bytes);
    std::lock_guard lock(*disc_lock_);
    disc_.read_extent_into(offset, bytes);
}

std::string ResourceGroup::disc_file_sha256(const std::string& path) {
    // In pieces, each read in its own turn at the disc and hashed outside it, so that a large movie costs no
    // buffer of its size and other groups read between its pieces.
    static constexpr std::uint64_t piece = std::uint64_t{4} << 20;
    const Extent extent = disc_.archive_file_extent(path);
    Sha256 hash;
    Bytes bytes;
    for (std::uint64_t done = 0; done < extent.size; done += bytes.size()) {
        bytes.resize(static_cast<std::size_t>(std::min(piece, extent.size - done)));
        read_in_turn(extent.offset + done, bytes);
        hash.add(bytes);
    }
    return hash.finish();
}

const Bytes& ResourceGroup::member(const std::string& name) const {
    auto it = members_.find(name);
    if (it == members_.end()) throw SetupError("Missing archive member: " + archive_ + ":" + name);
    return it->second;
}

const std::string& ResourceGroup::member_sha256(const std::string& name) const {
    auto known = member_digests_.find(name);
    if (known == member_digests_.end()) known = member_digests_.emplace(name, sha256_hex(member(name))).first;
    return known->second;
}

Bytes ResourceGroup::output(const Json& asset) {
    if (archive_ == recipe_archive) return text_bytes(recipe_made_content(recipe_, asset));
    // The asset itself is not consulted here: each asset of this archive gets the same content.
    if (archive_ == executable_archive) return convert_speech_normalization(disc_.executable());
    const std::string kind = asset_kind(asset);
    require(!is_movie_kind(kind),
            "Movie assets are not converted with the other resources: " + asset.at("path").get<std::string>());
    return disc_archive_output(asset, kind);
}

Bytes ResourceGroup::disc_archive_output(const Json& asset, const std::string& kind) {
    const std::vector<std::string> names = split_member_names(asset.at("member").get<std::string>());
    if (kind == "voice-wav-v1") return voice_output(asset, names.front());
    if (kind == "font-bitmap-v1") return font_output(asset, names.front());
    if (kind == "sound-bank-pcm-v1" || kind == "music-sequence-v2" || kind == "music-pcm-v1") {
        return sound_output(asset, kind, names);
    }
    if (kind == "map-bitmap-v1" || kind == "pause-bitmap-v1") return palette_output(asset, names);
    try {
        return convert_member(kind, member(names.front()), asset,
                              assets_.empty() ? no_output_limit : asset_limit(asset));
    } catch (const OutputTooLarge&) {
        throw_mismatch(asset.at("path").get<std::string>());
    }
}

namespace {

// The routes whose converter makes several outputs: the cache key of the asset's conversion and the name of the
// output it installs. Anything else about the asset is left to its own turn.
std::optional<std::pair<std::string, std::string>> shared_output(const Json& asset, const ArchiveMembers& members) {
    const std::string kind = asset_kind(asset);
    const std::string path = asset.at("path").get<std::string>();
    const std::vector<std::string> names = split_member_names(asset.at("member").get<std::string>());
    if (kind == "voice-wav-v1") return std::pair{"voice:" + names.front(), std::string(file_name_of(path))};
    if (kind == "sound-bank-pcm-v1" || kind == "music-sequence-v2" || kind == "music-pcm-v1") {
        return std::pair{sound_cache_key(kind, select_sound_members(kind, names, members)),
                         sound_output_name(kind, path)};
    }
    return std::nullopt;
}

}  // namespace

void ResourceGroup::plan_shared_outputs() {
    shared_.emplace();
    std::set<std::string> unbounded;
    for (const Json* asset : assets_) {
        try {
            auto output = shared_output(*asset, members_);
            if (!output) continue;
            const auto& [key, name] = *output;
            const std::uint64_t limit = asset_limit(*asset);
            if (limit == no_output_limit) unbounded.insert(key);
            SharedOutputs& shared = (*shared_)[key];
            shared.limits.allow(name, limit);
            shared.paths.emplace(name, asset->at("path").get<std::string>());
            ++shared.uses[name];
        } catch (const std::exception&) {
            // a record that cannot be routed fails in its own turn
        }
    }
    for (const std::string& key : unbounded) (*shared_)[key].limits = OutputLimits();
}

const OutputLimits& ResourceGroup::shared_limits(const std::string& key) {
    if (assets_.empty()) return unbounded_;
    if (!shared_) plan_shared_outputs();
    auto found = shared_->find(key);
    return found == shared_->end() ? unbounded_ : found->second.limits;
}

Bytes ResourceGroup::hand_out(const std::string& key, const std::string& name, Bytes& output) {
    if (shared_) {
        auto shared = shared_->find(key);
        if (shared != shared_->end()) {
            auto uses = shared->second.uses.find(name);
            if (uses != shared->second.uses.end() && uses->second > 0 && --uses->second == 0) return std::move(output);
        }
    }
    return output;
}

// A bank converter runs for the first asset of the group that needs it; later assets take its outputs.
template <typename Convert>
NamedOutputs& ResourceGroup::cached(const std::string& key, const Json& asset, const Convert& convert) {
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    try {
        return cache_.emplace(key, convert(shared_limits(key))).first->second;
    } catch (const OutputTooLarge& too_large) {
        // Named after the asset that installs the output that outgrew its size.
        const std::string path = asset.at("path").get<std::string>();
        if (!shared_) throw_mismatch(path);
        auto shared = shared_->find(key);
        if (shared == shared_->end()) throw_mismatch(path);
        auto named = shared->second.paths.find(too_large.output());
        throw_mismatch(named == shared->second.paths.end() ? path : named->second);
    }
}

Bytes ResourceGroup::voice_output(const Json& asset, const std::string& first) {
    const std::string key = "voice:" + first;
    NamedOutputs& outputs = cached(key, asset, [&](const OutputLimits& limits) {
        const Bytes& bank = member(first);
        Bytes stream;
        if (asset.contains("stream_source")) stream = read_disc_file(asset.at("stream_source").get<std::string>());
        return convert_voice_bank(bank, stream, limits);
    });
    const std::string name(file_name_of(asset.at("path").get<std::string>()));
    voice_line(outputs, name);  // fails for a line the bank lacks
    return hand_out(key, name, outputs.find(name)->second);
}

Bytes ResourceGroup::font_output(const Json& asset, const std::string& first) {
    const NamedOutputs& outputs =
        cached("font:" + first, asset, [&](const OutputLimits&) { return convert_font(member(first)); });
    return named_output(outputs, std::string(file_name_of(asset.at("path").get<std::string>())));
}

Bytes ResourceGroup::sound_output(const Json& asset, const std::string& kind, const std::vector<std::string>& names) {
    const SoundMembers chosen = select_sound_members(kind, names, members_);
    const std::string key = sound_cache_key(kind, chosen);
    NamedOutputs& outputs = cached(key, asset, [&](const OutputLimits& limits) {
        const Bytes& header = member(chosen.header);
        const Bytes& body = member(chosen.body);
        if (kind == "sound-bank-pcm-v1") return convert_sound_bank(header, body, limits);
        return convert_music(member(chosen.sequence), header, body, music_variant(kind), limits);
    });
    const std::string name = sound_output_name(kind, asset.at("path").get<std::string>());
    return hand_out(key, name, outputs.at(name));
}

Bytes ResourceGroup::palette_output(const Json& asset, const std::vector<std::string>& names) {
    require(names.size() == 2, "Indexed map has no palette");
    const Bytes& indices = member(names[0]);
    const Bytes& palette = member(names[1]);
    try {
        return convert_member("rgba-bitmap-v1", expand_palette(indices, palette), asset,
                              assets_.empty() ? no_output_limit : asset_limit(asset));
    } catch (const OutputTooLarge&) {
        throw_mismatch(asset.at("path").get<std::string>());
    }
}

}  // namespace tessavon::setup
