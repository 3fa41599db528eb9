// The rules that choose, for one recipe asset, its conversion route, its input members and its output name.
#include "install/asset_routing.h"

#include <cstdint>

#include "core/error.h"

namespace tessavon::setup {

namespace {

// Pure functions that turn an asset's kind, path and names into routing decisions, without
// touching the disc or the installation. The path helpers build on each other, from last component
// to extension to stem, and the sound functions use them to pick members and output names. Palette
// expansion stands apart and works on image bytes.
constexpr std::uint64_t palette_bytes = 1024;

std::string without_extension(std::string_view name) {
    // The extension is always a suffix of the name, so cutting its length keeps any directories:
    // "x/a.hd" gives "x/a".
    return std::string(name.substr(0, name.size() - extension_of(name).size()));
}

// The last of the asset's names with this extension, or empty.
std::string last_named(const std::vector<std::string>& names, std::string_view extension) {
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (extension_of(*it) == extension) return *it;
    }
    return {};
}

// The first archive member in name order with this extension, or empty.
std::string first_in_archive(const ArchiveMembers& members, std::string_view extension) {
    for (const auto& [name, bytes] : members) {
        if (extension_of(name) == extension) return name;
    }
    return {};
}

bool is_music_kind(std::string_view kind) {
    return kind == "music-sequence-v2" || kind == "music-pcm-v1";
}

}  // namespace

std::string asset_kind(const Json& asset) {
    return asset.value("conversion", std::string("raw"));
}

bool is_movie_kind(std::string_view kind) {
    return kind.starts_with("movie-");
}

std::string_view file_name_of(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extension_of(std::string_view name) {
    std::string_view file = file_name_of(name);
    // Without this test, ".." would yield "." as its extension. For "a.tar.gz" only ".gz" is
    // returned.
    if (file == "." || file == "..") return {};
    std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return file.substr(dot);
}

std::string stem_of(std::string_view path) {
    return without_extension(file_name_of(path));
}

SoundMembers select_sound_members(std::string_view kind, const std::vector<std::string>& names,
                                  const ArchiveMembers& members) {
    SoundMembers chosen;
    chosen.header = last_named(names, ".hd");
    if (chosen.header.empty()) chosen.header = first_in_archive(members, ".hd");
    chosen.body = last_named(names, ".bd");
    // The body follows the header chosen above, so this must come after it: "x/a.hd" gives
    // "x/a.bd". The derived name is not looked up in the archive here, and with no header at all
    // it is just ".bd".
    if (chosen.body.empty()) chosen.body = without_extension(chosen.header) + ".bd";
    if (is_music_kind(kind)) {
        chosen.sequence = last_named(names, ".sq");
        if (chosen.sequence.empty()) chosen.sequence = first_in_archive(members, ".sq");
    }
    return chosen;
}

std::string sound_cache_key(std::string_view kind, const SoundMembers& members) {
    return std::string(kind) + ":" + members.header + ":" + members.body + ":" + members.sequence;
}

std::string sound_output_name(std::string_view kind, std::string_view path) {
    std::string name;
    std::size_t samples = path.find("/samples/");
    if (samples != std::string_view::npos) {
        // Skipping one character drops the leading slash but keeps the folder:
        // "bank/samples/3.wav" gives "samples/3.wav". A path that starts with "samples/" does not
        // match and keeps only its file name.
        name = path.substr(samples + 1);
    } else {
        name = file_name_of(path);
    }
    // Music kinds share one fixed table name whatever the asset is called; a PCM sound bank keeps
    // its own.
    if (extension_of(name) == ".tsv" && kind != "sound-bank-pcm-v1") name = "sequence.tsv";
    return name;
}

int music_variant(std::string_view kind) {
    return kind == "music-pcm-v1" ? 1 : 2;
}

Bytes expand_palette(ByteView indices, ByteView palette) {
    require(palette.size() == palette_bytes, "Invalid map palette");
    Bytes rgba;
    rgba.reserve(indices.size() * 4);
    for (std::uint64_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t b = read_u8(indices, i);
        // Index 0x08 reads entry 16 and 0x10 reads entry 8, while the mask 0xE7 keeps the other
        // six bits in place. The result stays within 0 to 255, so the 4-byte entry always lies
        // inside the palette.
        const unsigned entry = ((b >> 1) & 8u) | ((b & 8u) << 1) | (b & 0xE7u);
        ByteView colour = subview(palette, entry * 4u, 4);
        rgba.insert(rgba.end(), colour.begin(), colour.end());
    }
    return rgba;
}

}  // namespace tessavon::setup
