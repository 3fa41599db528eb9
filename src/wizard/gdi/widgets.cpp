// Styled buttons and cards: their states from the control, their looks from the wizard's shared rules.
#include "wizard/gdi/widgets.h"

#include <commctrl.h>

#include <memory>

#include "core/error.h"
#include "wizard/gdi/gdi_canvas.h"
#include "wizard/gdi/win32_text.h"

namespace tessavon::setup::win32 {
namespace {

// Windows identifies a subclass by procedure and id together, so removal must pass the same id as
// installation.
constexpr UINT_PTR subclass_id = 1;

// Having the focus is not enough: Windows can hide focus cues, typically until the keyboard is
// used, and reports that through UISF_HIDEFOCUS.
bool focus_shown(HWND control) {
    const LRESULT ui_state = SendMessageW(control, WM_QUERYUISTATE, 0, 0);
    return GetFocus() == control && (ui_state & UISF_HIDEFOCUS) == 0;
}

// Paints items given in window layout units into `target` at the device rectangle of `layout`, through an
// off-screen bitmap of that size.
template <class Fonts>
void paint_buffered(HDC target, const RECT& device, const Rect& layout, int dpi, const std::vector<PaintItem>& items,
                    Fonts fonts) {
    const int width = device.right - device.left;
    const int height = device.bottom - device.top;
    if (width <= 0 || height <= 0) return;
    HDC buffer = CreateCompatibleDC(target);
    // Made compatible with target, not buffer: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ old = SelectObject(buffer, bitmap);
    const Scale scale{dpi};
    // The items carry window coordinates, but the bitmap begins at the control's corner. If
    // scale(layout.x) is 300, the origin becomes -300 and what is drawn at 300 lands on pixel 0.
    SetViewportOrgEx(buffer, -scale(layout.x), -scale(layout.y), nullptr);
    GdiCanvas canvas(buffer, dpi, fonts);
    canvas.paint(items);
    // BitBlt reads its source in logical coordinates, so the shift must be undone before 0, 0
    // means the bitmap's corner again.
    SetViewportOrgEx(buffer, 0, 0, nullptr);
    BitBlt(target, device.left, device.top, width, height, buffer, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(buffer, old);
    DeleteObject(bitmap);
    DeleteDC(buffer);
}

// Caption, check mark, enabled state and focus are read from the live control at each paint;
// WidgetStyle supplies only what a button control cannot hold itself.
void paint_card(HWND control, HDC target) {
    const WidgetStyle* style = widget_style(control);
    if (style == nullptr) return;
    const bool enabled = IsWindowEnabled(control) != FALSE;
    ControlState state;
    state.enabled = enabled;
    state.hovered = style->hover && enabled;
    state.focused = focus_shown(control) && enabled;
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The button type is a number, not a set of flags: BS_RADIOBUTTON is 4 and BS_AUTORADIOBUTTON
    // is 9, so it is masked out and compared whole.
    const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    Card card{static_cast<ControlId>(GetDlgCtrlID(control)),
              style->layout,
              window_text(control),
              style->description,
              type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON,
              checked,
              state,
              style->background,
              card_look(checked, state, style->background)};
    RECT client{};
    GetClientRect(control, &client);
    HFONT title_font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // The description uses the card's own font and the title the one set by WM_SETFONT; other
    // roles, or a control without a font, fall back to the shared fonts.
    paint_buffered(target, client, style->layout, style->dpi, {card}, [style, title_font](FontRole role) {
        if (role == FontRole::small) return style->description_font;
        if (role == FontRole::body_emphasis && title_font != nullptr) return title_font;
        return style->fonts->get(role);
    });
}

LRESULT CALLBACK widget_procedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    WidgetStyle* style = widget_style(control);
    switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case BM_SETCHECK:
        case BM_SETSTATE:
        case WM_UPDATEUISTATE: {
            // The default handling runs first because it changes the state that the repaint will
            // read. It may also draw the stock button at once, which the repaint then covers.
            const LRESULT result = DefSubclassProc(control, message, wparam, lparam);
            InvalidateRect(control, nullptr, FALSE);
            return result;
        }
        case WM_KEYUP:
        case WM_LBUTTONUP: {
            const LRESULT result = DefSubclassProc(control, message, wparam, lparam);
            // The default handling sends the click to the parent, which may rebuild the page and
            // destroy this control and its style. Neither may be used here without this test.
            if (IsWindow(control)) InvalidateRect(control, nullptr, FALSE);
            return result;
        }
        case WM_MOUSEMOVE:
            if (style != nullptr && !style->hover) {
                style->hover = true;
                // A leave request is used up by one WM_MOUSELEAVE, so each entry asks again; the
                // hover flag keeps the moves in between from repeating it.
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, control, 0};
                TrackMouseEvent(&track);
                InvalidateRect(control, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            if (style != nullptr) {
                style->hover = false;
                InvalidateRect(control, nullptr, FALSE);
            }
            break;
        case WM_ERASEBKGND:
            // Claims the background as erased: the buffered painting covers the whole control, and
            // erasing first would flicker.
            return 1;
        case WM_PAINT:
            // A styled push button goes on to the default procedure instead, which sends
            // WM_DRAWITEM to the parent and so leads to draw_styled_button.
            if (style != nullptr && style->card) {
                PAINTSTRUCT paint{};
                HDC dc = BeginPaint(control, &paint);
                paint_card(control, dc);
                EndPaint(control, &paint);
                return 0;
            }
            break;
        case WM_PRINTCLIENT:
            if (style != nullptr && style->card) {
                paint_card(control, reinterpret_cast<HDC>(wparam));
                return 0;
            }
            break;
        case WM_NCDESTROY:
            // This is the last message a window receives, so the style ends here. The subclass and
            // the property go first, so that widget_style cannot return a deleted style.
            RemoveWindowSubclass(control, widget_procedure, subclass_id);
            RemovePropW(control, widget_property);
            if (style != nullptr) {
                if (style->description_font != nullptr) DeleteObject(style->description_font);
                delete style;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(control, message, wparam, lparam);
}

void attach(HWND control, std::unique_ptr<WidgetStyle> style) {
    if (!SetPropW(control, widget_property, style.get())) throw SetupError("Cannot style setup control");
    // From here the window property holds the only pointer to the style, and WM_NCDESTROY deletes
    // it.
    WidgetStyle* attached = style.release();
    // Without the subclass no WM_NCDESTROY would reach widget_procedure, so property, font and
    // style are undone by hand.
    if (!SetWindowSubclass(control, widget_procedure, subclass_id, 0)) {
        RemovePropW(control, widget_property);
        if (attached->description_font != nullptr) DeleteObject(attached->description_font);
        delete attached;
        throw SetupError("Cannot style setup control");
    }
}

}  // namespace

// Null for a control without a style, which callers use to tell styled controls from others.
WidgetStyle* widget_style(HWND control) {
    return static_cast<WidgetStyle*>(GetPropW(control, widget_property));
}

void style_button(HWND control, bool primary, Colour background, const Rect& layout, const WizardFonts& fonts) {
    auto style = std::make_unique<WidgetStyle>();
    style->primary = primary;
    style->dpi = fonts.dpi();
    style->background = background;
    style->layout = layout;
    // Only the address is kept, so the fonts must outlive the control.
    style->fonts = &fonts;
    attach(control, std::move(style));
}

void style_card(HWND control, const std::u16string& description, Colour background, const Rect& layout,
                const WizardFonts& fonts) {
    auto style = std::make_unique<WidgetStyle>();
    style->card = true;
    style->dpi = fonts.dpi();
    style->background = background;
    style->description = description;
    // Made for this one card and owned by its style, unlike the shared fonts, which the style
    // never deletes.
    style->description_font = create_font(L"Segoe UI", 12, FW_NORMAL, fonts.dpi());
    style->layout = layout;
    style->fonts = &fonts;
    attach(control, std::move(style));
}

bool draw_styled_button(const DRAWITEMSTRUCT& item) {
    const WidgetStyle* style = widget_style(item.hwndItem);
    // Cards are buttons with a style too, but they paint themselves in WM_PAINT; false lets the
    // caller pass the message on.
    if (item.CtlType != ODT_BUTTON || style == nullptr || style->card) return false;
    ControlState state;
    state.enabled = (item.itemState & ODS_DISABLED) == 0;
    state.pressed = (item.itemState & ODS_SELECTED) != 0;
    state.focused = (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0 && state.enabled;
    state.hovered = style->hover && state.enabled;
    const FontRole font = style->primary ? FontRole::body_emphasis : FontRole::body;
    const Button button{static_cast<ControlId>(item.CtlID),
                        style->layout,
                        window_text(item.hwndItem),
                        font,
                        style->primary,
                        state,
                        style->background,
                        button_look(style->primary, state, style->background)};
    HFONT own_font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    // The control's own font, when set, serves whatever role the painter asks for.
    paint_buffered(item.hDC, item.rcItem, style->layout, style->dpi, {button}, [style, own_font](FontRole role) {
        return own_font != nullptr ? own_font : style->fonts->get(role);
    });
    return true;
}

}  // namespace tessavon::setup::win32
