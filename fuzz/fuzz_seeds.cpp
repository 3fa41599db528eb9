// tessavon-fuzz-seeds <image> <elf-sha256> <recipe.json> <package> <out>: every fuzz target's seeds, taken from a
// disc image and the recipe and package made for it, one folder per target.
#include <exception>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "disc/disc.h"
#include "disc/iso_root_directory.h"
#include "install/asset_routing.h"
#include "install/recipe.h"
#include "install/resource_group.h"
#include "package/setup_package.h"

namespace tessavon::setup {
namespace {

namespace fs = std::filesystem;

class Seeds {
public:
    explicit Seeds(fs::path out) : out_(std::move(out)) {}

    void add(const std::string& target, ByteView bytes) {
        write_file(out_ / target / std::to_string(++count_[target]), bytes);
    }

    // The inverse of the targets' split_input: the parts in order, then their lengths, the first length last,
    // in the byte order in which a FuzzedDataProvider takes a number in 0 to 2^20 from the input's end.
    void add_parts(const std::string& target, const std::vector<ByteView>& parts, Bytes prefix = {}) {
        Bytes seed = std::move(prefix);
        for (ByteView part : parts) seed.insert(seed.end(), part.begin(), part.end());
        for (std::size_t i = parts.size() - 1; i-- > 0;) {
            const auto length = static_cast<std::uint32_t>(parts[i].size());
            seed.insert(seed.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(length >> 16)});
        }
        add(target, seed);
    }

private:
    fs::path out_;
    std::map<std::string, int> count_;
};

Bytes with_prefix(std::uint8_t first, ByteView rest) {
    Bytes seed = {first};
    seed.insert(seed.end(), rest.begin(), rest.end());
    return seed;
}

void add_image_seeds(Seeds& seeds, const fs::path& image, Disc& disc) {
    const Bytes iso = read_file(image);
    seeds.add("disc_image", iso);
    const ByteView descriptor = subview(iso, 16 * 2048, 2048);
    const ByteView root = subview(iso, std::uint64_t{read_u32le(descriptor, 158)} * 2048, read_u32le(descriptor, 166));
    seeds.add("iso_root_directory", root);
    const Extent fat = index_root_directory(root).at("OS.FAT");
    seeds.add("archive_directory", subview(iso, fat.offset, fat.size));
    seeds.add("speech_normalization", disc.executable());
}

void add_member_seeds(Seeds& seeds, Disc& disc, const Json& recipe) {
    const std::map<std::string, int> tables = {
        {"speech-vocabulary-v1", 0}, {"motion-sounds-v1", 1}, {"inventory-tsv-v1", 2}, {"interaction-tsv-v1", 3}};
    std::map<std::string, std::vector<const Json*>> groups;
    for (const Json& asset : recipe.at("assets")) groups[asset.at("archive").get<std::string>()].push_back(&asset);
    for (const auto& [archive, assets] : groups) {
        if (archive == recipe_archive || archive == executable_archive) continue;
        ResourceGroup group(disc, recipe, archive);
        if (extension_of(archive) == ".a") seeds.add("game_archive", disc.read_archive_file(archive));
        std::set<std::string> done;
        for (const Json* asset : assets) {
            const std::string kind = asset_kind(*asset);
            const std::vector<std::string> names = split_member_names(asset->at("member").get<std::string>());
            if (!done.insert(kind + ":" + names.front()).second) continue;
            const Bytes& first = group.member(names.front());
            if (kind.starts_with("movie-")) {
                seeds.add("sd3_container", first);
            } else if (kind.ends_with("bitmap-v1") && kind != "font-bitmap-v1") {
                seeds.add("texture", first);
            } else if (kind == "font-bitmap-v1") {
                seeds.add("font", first);
            } else if (kind == "stream-wav-v1") {
                seeds.add("stream_audio", first);
            } else if (tables.contains(kind)) {
                seeds.add("text_tables", with_prefix(static_cast<std::uint8_t>(tables.at(kind)), first));
            } else if (kind == "voice-wav-v1") {
                Bytes stream;
                if (asset->contains("stream_source"))
                    stream = disc.read_archive_file(asset->at("stream_source").get<std::string>());
                seeds.add_parts("voice_bank", {first, stream});
            } else if (kind == "sound-bank-pcm-v1" || kind.starts_with("music-")) {
                const SoundMembers chosen = select_sound_members(kind, names, group.members());
                const Bytes& header = group.member(chosen.header);
                const Bytes& body = group.member(chosen.body);
                if (kind == "sound-bank-pcm-v1") {
                    seeds.add_parts("sound_bank", {header, body});
                } else {
                    seeds.add_parts("music", {group.member(chosen.sequence), header, body},
                                    {static_cast<std::uint8_t>(kind == "music-pcm-v1" ? 0 : 1)});
                }
            }
        }
    }
}

void add_package_seeds(Seeds& seeds, const fs::path& package_file) {
    const Bytes bytes = read_file(package_file);
    seeds.add("setup_package", bytes);
    SetupPackage package(bytes);
    for (const PackageMember& member : package.members()) seeds.add("xpress_huffman", member.data);
}

void add_journal_seeds(Seeds& seeds) {
    for (const char* journal : {
             "tessavon-setup-journal 1\nid {6B29FC40-CA47-1067-B31D-00DD010662DA}\n",
             "tessavon-setup-journal 1\nid {6B29FC40-CA47-1067-B31D-00DD010662DA}\ndirectory data/new\n"
             "create data/new/a.bin\nbackup data/kept.bin\n",
             "tessavon-setup-journal 1\nid {6B29FC40-CA47-1067-B31D-00DD010662DA}\nbackup-of-hidden data/kept.bin\n"
             "create data/b.bin\ncommit\n",
         }) {
        seeds.add("journal", as_bytes(journal));
    }
}

// Shortcut files as Steam writes them: one game with every kind of field, and two with tags.
void add_shortcuts_vdf_seeds(Seeds& seeds) {
    using namespace std::string_view_literals;
    for (std::string_view file : {
             "\x00shortcuts\x00\x08\x08"sv,
             "\x00shortcuts\x00\x00"
             "0\x00\x02"
             "appid\x00\x01\x02\x03\x84\x01"
             "AppName\x00Game\x00\x01"
             "Exe\x00\"/usr/bin/game\"\x00\x02"
             "IsHidden\x00\x00\x00\x00\x00\x00tags\x00\x08\x08\x08\x08"sv,
             "\x00shortcuts\x00\x00"
             "0\x00\x01"
             "AppName\x00"
             "A\x00\x00tags\x00\x01"
             "0\x00x\x00\x08\x08\x00"
             "1\x00\x01"
             "AppName\x00"
             "B\x00\x00tags\x00\x01"
             "0\x00y\x00\x01"
             "1\x00z\x00\x08\x08\x08\x08"sv,
         }) {
        seeds.add("shortcuts_vdf", as_bytes(file));
    }
}

}  // namespace
}  // namespace tessavon::setup

int main(int argc, char** argv) {
    using namespace tessavon::setup;
    if (argc != 6) {
        std::cerr << "Usage: tessavon-fuzz-seeds <image> <elf-sha256> <recipe.json> <package> <out>\n";
        return 2;
    }
    try {
        Seeds seeds(utf8_to_path(argv[5]));
        Disc disc(utf8_to_path(argv[1]), argv[2]);
        const Json recipe = read_json_file(utf8_to_path(argv[3]));
        add_image_seeds(seeds, utf8_to_path(argv[1]), disc);
        add_member_seeds(seeds, disc, recipe);
        add_package_seeds(seeds, utf8_to_path(argv[4]));
        add_journal_seeds(seeds);
        add_shortcuts_vdf_seeds(seeds);
        seeds.add("recipe", read_file(utf8_to_path(argv[3])));
        seeds.add("json_text", read_file(utf8_to_path(argv[3])));
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
