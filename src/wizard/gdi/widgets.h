// The styled controls: owner-drawn buttons and option or check cards painted through window subclassing,
// each carrying its WidgetStyle as the window property "Tessavon.Widget".
#pragma once

#include <windows.h>

#include <string>

#include "wizard/paint.h"
#include "wizard/gdi/fonts.h"

namespace tessavon::setup::win32 {

inline constexpr const wchar_t* widget_property = L"Tessavon.Widget";

struct WidgetStyle {
    bool primary = false;
    bool card = false;
    bool hover = false;
    int dpi = 96;
    Colour background;
    std::u16string description;
    HFONT description_font = nullptr;  // "Segoe UI" 12 normal, cards only
    // Where the control lies in the window, in layout units, and the fonts it paints with.
    Rect layout;
    const WizardFonts* fonts = nullptr;
};

// Attach a style to an owner-drawn push button, or a card style to a radio button or check box; both
// install the subclass procedure and set the property, or fail with "Cannot style setup control".
void style_button(HWND control, bool primary, Colour background, const Rect& layout, const WizardFonts& fonts);
void style_card(HWND control, const std::u16string& description, Colour background, const Rect& layout,
                const WizardFonts& fonts);

WidgetStyle* widget_style(HWND control);

// WM_DRAWITEM of a styled button: paints it, double-buffered; false when the item is no styled button.
bool draw_styled_button(const DRAWITEMSTRUCT& item);

}  // namespace tessavon::setup::win32
