// Loading the roles' fonts: the families the layout names or the built-in face, and for the characters the
// texts use beyond it, the installed fonts fontconfig finds for them.
#include "wizard/sdl/font_set.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "core/error.h"
#include "core/text.h"
#include "wizard/sdl/embedded_fonts.h"
#include "wizard/sdl/font_lookup.h"

namespace tessavon::setup::sdl_view {
namespace {

constexpr std::array<FontRole, 6> roles = {FontRole::body,  FontRole::body_emphasis, FontRole::small,
                                           FontRole::large, FontRole::heading,       FontRole::display};

// Latin with its extensions, Greek, Cyrillic, the punctuation of the texts (dashes, quotes, ellipsis) and the
// replacement character, which stands in for a character no installed font has.
constexpr ImWchar standard_ranges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000,
                                       0x206F, 0x20A0, 0x20CF, 0x2100, 0x215F, 0xFFFD, 0xFFFD};

bool in_standard_ranges(char32_t c) {
    for (std::size_t i = 0; i + 1 < std::size(standard_ranges); i += 2) {
        if (c >= standard_ranges[i] && c <= standard_ranges[i + 1]) return true;
    }
    return false;
}

// Dear ImGui's font sizes cover the ascender-to-descender height, while the layout's sizes are the em square.
float atlas_size_for_em(FT_Face face, float em) {
    if (face == nullptr || face->units_per_EM == 0 || face->ascender - face->descender <= 0) return em;
    return em * static_cast<float>(face->ascender - face->descender) / static_cast<float>(face->units_per_EM);
}

}  // namespace

// One font file's bytes as the atlas reads them, and its face for coverage and metrics.
struct FontSource {
    std::vector<unsigned char> owned;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int index = 0;
    FT_Face face = nullptr;

    bool has(char32_t c) const { return face != nullptr && FT_Get_Char_Index(face, c) != 0; }
};

struct FontSet::Data {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<FontSource>> sources;
    std::map<std::pair<std::string, int>, FontSource*> files;
    std::vector<std::vector<ImWchar>> ranges;

    Data() {
        if (FT_Init_FreeType(&library) != 0) throw SetupError("Cannot prepare the setup window's fonts");
    }
    ~Data() {
        for (auto& source : sources) {
            if (source->face != nullptr) FT_Done_Face(source->face);
        }
        FT_Done_FreeType(library);
    }

    FontSource* add(std::unique_ptr<FontSource> source) {
        if (FT_New_Memory_Face(library, source->data, static_cast<FT_Long>(source->size), source->index,
                               &source->face) != 0)
            return nullptr;
        sources.push_back(std::move(source));
        return sources.back().get();
    }

    FontSource* embedded(int weight) {
        const std::pair<std::string, int> key{"", weight >= 600 ? 600 : 400};
        if (auto it = files.find(key); it != files.end()) return it->second;
        auto source = std::make_unique<FontSource>();
        const EmbeddedFont font = embedded_font(weight);
        source->data = font.data;
        source->size = font.size;
        FontSource* added = add(std::move(source));
        if (added == nullptr) throw SetupError("Cannot prepare the setup window's fonts");
        return files[key] = added;
    }

    // A file once however many roles use it; none when it cannot be read or is no font.
    FontSource* file(const FontFile& font) {
        const std::pair<std::string, int> key{font.file.string(), font.index};
        if (auto it = files.find(key); it != files.end()) return it->second;
        auto source = std::make_unique<FontSource>();
        std::ifstream in(font.file, std::ios::binary);
        source->owned.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        source->data = source->owned.data();
        source->size = source->owned.size();
        source->index = font.index;
        FontSource* added = in.bad() || source->owned.empty() ? nullptr : add(std::move(source));
        return files[key] = added;
    }

    const ImWchar* range_list(std::vector<ImWchar> list) {
        list.push_back(0);
        ranges.push_back(std::move(list));
        return ranges.back().data();
    }
};

FontSet::FontSet(ImFontAtlas& atlas, int dpi, const std::set<char32_t>& characters)
    : data_(std::make_unique<Data>()), characters_(characters) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    // Dear ImGui 1.86 keeps characters in 16 bits.
    std::vector<char32_t> wanted;
    for (char32_t c : characters) {
        if (c <= 0xFFFF) wanted.push_back(c);
    }
    for (FontRole role : roles) {
        const FontSpec spec = font_spec(role);
        std::vector<std::string> families;
        for (const std::u16string& family : spec.families) families.push_back(utf16_to_utf8(family));
        FontSource* primary = nullptr;
        if (std::optional<FontFile> installed = find_font(families, spec.weight)) primary = data_->file(*installed);
        if (primary == nullptr) primary = data_->embedded(spec.weight);

        // What the main face has beyond the standard ranges, and which installed face has each of the rest.
        std::vector<ImWchar> main_ranges(std::begin(standard_ranges), std::end(standard_ranges));
        std::vector<std::pair<FontSource*, std::vector<ImWchar>>> others;
        for (char32_t c : wanted) {
            if (primary->has(c)) {
                if (!in_standard_ranges(c)) main_ranges.insert(main_ranges.end(), {ImWchar(c), ImWchar(c)});
                continue;
            }
            auto known = std::find_if(others.begin(), others.end(), [c](const auto& other) { return other.first->has(c); });
            if (known == others.end()) {
                std::optional<FontFile> found = find_font_for(c, spec.weight);
                FontSource* source = found ? data_->file(*found) : nullptr;
                if (source == nullptr || !source->has(c)) continue;
                others.push_back({source, {}});
                known = others.end() - 1;
            }
            known->second.insert(known->second.end(), {ImWchar(c), ImWchar(c)});
        }

        const float em = static_cast<float>(spec.size) * static_cast<float>(dpi) / 96.0f;
        auto add = [&](FontSource* source, std::vector<ImWchar> ranges, bool merge) {
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;
            config.FontNo = source->index;
            config.OversampleH = 1;
            config.OversampleV = 1;
            config.MergeMode = merge;
            // The FreeType builder truncates the size to whole pixels.
            const float size = std::round(atlas_size_for_em(source->face, em));
            return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(source->data), static_cast<int>(source->size),
                                              size, &config, data_->range_list(std::move(ranges)));
        };
        ImFont* font = add(primary, std::move(main_ranges), false);
        if (font == nullptr) throw SetupError("Cannot prepare the setup window's fonts");
        for (auto& [source, ranges] : others) add(source, std::move(ranges), true);
        fonts_[static_cast<std::size_t>(role)] = font;
    }
    // The files are chosen; fontconfig's cache is no longer needed.
    release_font_lookup();
    // Built now, so texts can be measured before the first frame.
    if (!atlas.Build()) throw SetupError("Cannot prepare the setup window's fonts");
}

FontSet::~FontSet() = default;

namespace {

void collect(const std::u16string& text, std::set<char32_t>& characters, bool& added) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) continue;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        added = characters.insert(c).second || added;
    }
}

}  // namespace

bool collect_characters(const std::vector<PaintItem>& items, std::set<char32_t>& characters) {
    bool added = false;
    for (const PaintItem& item : items) {
        if (const auto* run = std::get_if<TextRun>(&item)) collect(run->text, characters, added);
        else if (const auto* field = std::get_if<EditField>(&item)) collect(field->text, characters, added);
        else if (const auto* button = std::get_if<Button>(&item)) collect(button->caption, characters, added);
        else if (const auto* card = std::get_if<Card>(&item)) {
            collect(card->title, characters, added);
            collect(card->description, characters, added);
        }
    }
    return added;
}

}  // namespace tessavon::setup::sdl_view
