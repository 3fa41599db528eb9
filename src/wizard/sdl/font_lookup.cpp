// Fontconfig matches a pattern to the nearest installed font; a family only counts when it is the one matched.
#include "wizard/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/error.h"

namespace tessavon::setup::sdl_view {
namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

bool same_family(std::string a, std::string b) {
    auto lower = [](std::string& text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

int fontconfig_weight(int weight) { return weight >= 600 ? FC_WEIGHT_DEMIBOLD : FC_WEIGHT_REGULAR; }

// `generic` accepts whatever family fontconfig substitutes (the last resort).
std::optional<FontFile> match(const std::string& family, int weight, bool generic) {
    if (FcInit() == FcFalse) return std::nullopt;
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, fontconfig_weight(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, pattern.get(), &result));
    if (!found || result != FcResultMatch) return std::nullopt;
    FcChar8* matched_family = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(found.get(), FC_FAMILY, 0, &matched_family) != FcResultMatch ||
        FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    FcPatternGetInteger(found.get(), FC_INDEX, 0, &index);
    std::string name = reinterpret_cast<const char*>(matched_family);
    if (!generic && !same_family(name, family)) return std::nullopt;
    std::filesystem::path path = reinterpret_cast<const char*>(file);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return FontFile{name, path, index};
}

}  // namespace

const std::vector<std::string>& fallback_families() {
    static const std::vector<std::string> families = {"Open Sans", "Noto Sans", "Cantarell", "DejaVu Sans",
                                                      "Liberation Sans"};
    return families;
}

std::optional<FontFile> find_font(const std::vector<std::string>& families, int weight) {
    for (const std::string& family : families) {
        if (std::optional<FontFile> font = match(family, weight, false)) return font;
    }
    return std::nullopt;
}

FontFile find_font_or_fallback(const std::vector<std::string>& families, int weight) {
    if (std::optional<FontFile> font = find_font(families, weight)) return *font;
    if (std::optional<FontFile> font = find_font(fallback_families(), weight)) return *font;
    if (std::optional<FontFile> font = match("sans-serif", weight, true)) return *font;
    throw SetupError("No usable font is installed");
}

void release_font_lookup() { FcFini(); }

}  // namespace tessavon::setup::sdl_view
