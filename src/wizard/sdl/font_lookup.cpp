// Fontconfig matches a pattern to the nearest installed font; a family only counts when it is the one matched,
// and a character only when the matched font's own character set has it.
#include "wizard/sdl/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tessavon::setup::sdl_view {
namespace {

// Turns a family name or a character into a font file on disk by asking fontconfig. Both lookups
// build the same kind of pattern and let fontconfig complete it; the family lookup then takes the
// single nearest match and compares its name, while the character lookup walks a sorted list and
// tests character sets. Fontconfig's objects sit in owning pointers that free them when a lookup
// returns, and a FontFile holds copies, so results stay valid after the final release.
struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
struct CharSetFree {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
struct FontSetFree {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Folds case byte by byte on its own copies, so "Open Sans" equals "open sans". The lambda takes
// unsigned char because std::tolower is undefined for negative values, which the bytes of
// non-ASCII UTF-8 can be.
bool same_family(std::string a, std::string b) {
    auto lower = [](std::string& text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

// Fontconfig has a weight scale of its own, so the layout's numbers cannot be passed on as they
// are: 400 and 599 give regular, 600 and 700 demibold.
int fontconfig_weight(int weight) { return weight >= 600 ? FC_WEIGHT_DEMIBOLD : FC_WEIGHT_REGULAR; }

Pattern query(const std::string& family, int weight) {
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, fontconfig_weight(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    return pattern;
}

// The strings read here belong to `found`, so they are copied into the result before the caller
// lets the pattern go. A pattern without an index leaves 0, the first face.
std::optional<FontFile> font_file(FcPattern* found) {
    FcChar8* matched_family = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(found, FC_FAMILY, 0, &matched_family) != FcResultMatch ||
        FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    std::filesystem::path path = reinterpret_cast<const char*>(file);
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no font instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return FontFile{reinterpret_cast<const char*>(matched_family), path, index};
}

std::optional<FontFile> match(const std::string& family, int weight) {
    if (FcInit() == FcFalse) return std::nullopt;
    Pattern pattern = query(family, weight);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, pattern.get(), &result));
    if (!found || result != FcResultMatch) return std::nullopt;
    std::optional<FontFile> font = font_file(found.get());
    // Fontconfig answers a missing family with a substitute; dropping it here makes find_font go
    // on to the next family.
    if (!font || !same_family(font->family, family)) return std::nullopt;
    return font;
}

}  // namespace

std::optional<FontFile> find_font(const std::vector<std::string>& families, int weight) {
    for (const std::string& family : families) {
        if (std::optional<FontFile> font = match(family, weight)) return font;
    }
    return std::nullopt;
}

std::optional<FontFile> find_font_for(char32_t character, int weight) {
    if (FcInit() == FcFalse) return std::nullopt;
    Pattern pattern = query("sans-serif", weight);
    std::unique_ptr<FcCharSet, CharSetFree> wanted(FcCharSetCreate());
    FcCharSetAddChar(wanted.get(), character);
    // The pattern keeps its own reference to the set, so `wanted` still has to free the one it
    // holds.
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    // The sorted list, nearest first: the best match may still lack the character when nothing has it.
    FcResult result = FcResultNoMatch;
    // FcFalse leaves the list untrimmed, so fonts that add no new characters stay in it as further
    // candidates.
    std::unique_ptr<FcFontSet, FontSetFree> sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) return std::nullopt;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || has == nullptr ||
            FcCharSetHasChar(has, character) == FcFalse)
            continue;
        // A font that has the character but no usable file does not end the search; the next
        // nearest one is tried.
        if (std::optional<FontFile> font = font_file(sorted->fonts[i])) return font;
    }
    return std::nullopt;
}

void release_font_lookup() { FcFini(); }

}  // namespace tessavon::setup::sdl_view
