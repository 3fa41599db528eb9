// The wizard's fonts: one per role, created once per window at the system DPI.
#pragma once

#include <windows.h>

#include <array>

#include "wizard/paint.h"

namespace tessavon::setup::win32 {

// "Bahnschrift" when a family of that name is installed, else "Segoe UI"; enumerated once per process.
const wchar_t* display_font_face();

// CreateFontW with height -(size * dpi / 96), default character set, ClearType quality.
HFONT create_font(const wchar_t* face, int size, int weight, int dpi);

class WizardFonts {
public:
    explicit WizardFonts(int dpi);
    ~WizardFonts();
    WizardFonts(const WizardFonts&) = delete;
    WizardFonts& operator=(const WizardFonts&) = delete;

    HFONT get(FontRole role) const { return fonts_[static_cast<std::size_t>(role)]; }
    int dpi() const { return dpi_; }

private:
    int dpi_;
    std::array<HFONT, 6> fonts_{};
};

}  // namespace tessavon::setup::win32
