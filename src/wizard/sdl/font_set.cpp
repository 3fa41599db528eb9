// Loading the roles' fonts: the families the layout names, then the view's fallbacks.
#include "wizard/sdl/font_set.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include <cmath>

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup::sdl_view {
namespace {

constexpr std::array<FontRole, 6> roles = {FontRole::body,  FontRole::body_emphasis, FontRole::small,
                                           FontRole::large, FontRole::heading,       FontRole::display};

// Latin with its extensions, Greek, Cyrillic and the punctuation of the texts (dashes, quotes, ellipsis), so
// folder names in European languages show as typed.
const ImWchar glyph_ranges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF,
                                0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x215F, 0};

const char* role_name(FontRole role) {
    switch (role) {
        case FontRole::body:
            return "body";
        case FontRole::body_emphasis:
            return "body emphasis";
        case FontRole::small:
            return "small";
        case FontRole::large:
            return "large";
        case FontRole::heading:
            return "heading";
        case FontRole::display:
            return "display";
    }
    return "?";
}

}  // namespace

float atlas_size_for_em(const FontFile& file, float em) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return em;
    float size = em;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.file.c_str(), file.index, &face) == 0) {
        if (face->units_per_EM > 0 && face->ascender - face->descender > 0)
            size = em * static_cast<float>(face->ascender - face->descender) / static_cast<float>(face->units_per_EM);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return size;
}

FontSet::FontSet(ImFontAtlas& atlas, int dpi) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    for (FontRole role : roles) {
        FontSpec spec = font_spec(role);
        std::vector<std::string> families;
        for (const std::u16string& family : spec.families) families.push_back(utf16_to_utf8(family));
        LoadedFont& loaded = fonts_[static_cast<std::size_t>(role)];
        loaded.file = find_font_or_fallback(families, spec.weight);
        ImFontConfig config;
        config.FontNo = loaded.file.index;
        config.OversampleH = 1;
        config.OversampleV = 1;
        float em = static_cast<float>(spec.size) * static_cast<float>(dpi) / 96.0f;
        // The FreeType builder truncates the size to whole pixels.
        float size = std::round(atlas_size_for_em(loaded.file, em));
        loaded.font = atlas.AddFontFromFileTTF(loaded.file.file.c_str(), size, &config, glyph_ranges);
        if (loaded.font == nullptr) throw SetupError("Cannot load font " + loaded.file.file.string());
    }
    // The files are chosen; fontconfig's cache is no longer needed.
    release_font_lookup();
    // Built now, so texts can be measured before the first frame.
    if (!atlas.Build()) throw SetupError("Cannot prepare the setup window's fonts");
}

std::string FontSet::describe() const {
    std::string text;
    for (FontRole role : roles) {
        FontSpec spec = font_spec(role);
        const FontFile& file = this->file(role);
        text += std::string(role_name(role)) + ": " + std::to_string(spec.size) + " px " +
                (spec.weight >= 600 ? "semibold" : "normal") + ", " + file.family + " (" + file.file.string() + ")\n";
    }
    return text;
}

}  // namespace tessavon::setup::sdl_view
