// Font creation and the display face, looked up among the installed families.
#include "wizard/gdi/fonts.h"

#include "wizard/gdi/win32_text.h"

namespace tessavon::setup::win32 {
namespace {

// EnumFontFamiliesExW calls this once for each matching font; returning 0 ends the enumeration at
// the first one, as a single match settles the question.
int CALLBACK note_family(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// No match means note_family is not called, so `found` keeps its false. DEFAULT_CHARSET lets the
// name match whatever character sets the family covers.
bool family_installed(const wchar_t* family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, note_family, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace

const wchar_t* display_font_face() {
    static const bool bahnschrift = family_installed(L"Bahnschrift");  // thread-safe, once per process
    return bahnschrift ? L"Bahnschrift" : L"Segoe UI";
}

// The height is negative because GDI then takes it as the em height without internal leading, not
// the cell height: size 12 at 144 DPI gives -18.
HFONT create_font(const wchar_t* face, int size, int weight, int dpi) {
    return CreateFontW(-MulDiv(size, dpi, 96), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// Each font sits at its role's enum value, the index get() reads, so a new role also needs a
// larger array.
WizardFonts::WizardFonts(int dpi) : dpi_(dpi) {
    for (FontRole role : {FontRole::body, FontRole::body_emphasis, FontRole::small, FontRole::large, FontRole::heading,
                          FontRole::display}) {
        const FontSpec spec = font_spec(role);
        const wchar_t* face = role == FontRole::display ? display_font_face() : wide(spec.families.front());
        fonts_[static_cast<std::size_t>(role)] = create_font(face, spec.size, spec.weight, dpi);
    }
}

// Handles from get() end here.
WizardFonts::~WizardFonts() {
    for (HFONT font : fonts_) {
        if (font != nullptr) DeleteObject(font);
    }
}

}  // namespace tessavon::setup::win32
