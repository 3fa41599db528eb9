// The wizard's Win32 window: class, window, message loop, the page's native controls and GDI painting.
#include "wizard/gdi/wizard_window.h"

#include <windows.h>

#include <commctrl.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "platform/startup.h"
#include "wizard/gdi/fonts.h"
#include "wizard/gdi/gdi_canvas.h"
#include "wizard/gdi/pickers.h"
#include "wizard/gdi/widgets.h"
#include "wizard/gdi/win32_text.h"

namespace tessavon::setup {
namespace {

using namespace win32;

constexpr const wchar_t* class_name = L"TessavonNativeSetup";
// The role number itself is stored in place of a handle, so there is nothing to free.
constexpr const wchar_t* role_property = L"Tessavon.Role";
// Carries the value in wparam and, in lparam, a heap string that passes to the receiver. The
// completion message carries nothing.
constexpr UINT progress_message = WM_APP + 1;
constexpr UINT completion_message = WM_APP + 2;
constexpr UINT_PTR elapsed_timer = 1;
// Looks for a stop request of the system (Ctrl-C, a closed session) once a second, installing or not.
constexpr UINT_PTR stop_request_timer = 2;
constexpr int icon_resource = 101;
// The immersive dark mode attribute of Windows 10 20H1 and later (older headers lack it).
constexpr DWORD immersive_dark_mode = 20;

// Role bits of static texts: muted text, and the box face behind it instead of the content background.
constexpr int role_muted = 1;
// The bits combine: 0 is normal text on the content background, 1 muted text there, 2 normal text
// on a box.
constexpr int role_on_box = 2;

// In layout units. The elapsed timer repaints this area alone, so whatever changes merely with the
// passing time must lie inside it.
constexpr Rect elapsed_rect{266, 530, 580, 22};

// Connects Win32 to the Wizard, which holds the state and takes the decisions. Input is passed to
// wizard_, and sync then brings the window into line with it. The window stores a pointer to this
// object, so it cannot be copied and must outlive the window. Other threads reach it only by
// posted messages.
class WizardWindow {
public:
    WizardWindow(InstallOptions options, WizardServices services, const std::filesystem::path& uninstall_folder);
    ~WizardWindow();
    WizardWindow(const WizardWindow&) = delete;
    WizardWindow& operator=(const WizardWindow&) = delete;

    int run(int show);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    void create_window();
    void build_controls();
    void destroy_controls();
    HWND add_control(const wchar_t* window_class, const std::u16string& text, DWORD style, const Rect& rect,
                     ControlId id, FontRole font, int role);
    void sync();
    void update_controls();
    void show_message();
    void browse();
    void paint(HDC target, const RECT& area);
    void paint_header(HDC target);
    void command(int id, int code, HWND control);
    static void post_event(HWND window, InstallEvent event);
    HBRUSH brush(Colour colour);

    Wizard wizard_;
    // Must stay declared before scale_ and fonts_: members are built in this order, and both are
    // built from it.
    int dpi_;
    Scale scale_;
    WizardFonts fonts_;
    HWND window_ = nullptr;
    // The painted header band, made at the first paint that needs it and kept until the
    // destructor.
    HBITMAP header_ = nullptr;
    std::vector<HWND> controls_;
    std::vector<Rect> static_texts_;  // the text runs shown by static controls instead of being painted
    // One of controls_, set only while an installation page is running; null otherwise.
    HWND status_line_ = nullptr;
    int built_ = -1;  // page, end and platform the controls were built for
    // The revision of the edit text last put into the control; another number means the wizard has
    // changed the text itself.
    std::uint64_t edit_revision_ = 0;
    bool timer_on_ = false;
    // A message box runs its own message loop, so sync can be entered again while one is open;
    // this keeps it to one box.
    bool in_message_box_ = false;
    // While set, command ignores notifications, because they come from the window's own changes
    // and not from the user.
    bool syncing_ = false;
    // Set at the end of WM_DESTROY. Code that resumes after a nested message loop checks it before
    // using window_ again.
    bool destroyed_ = false;
    std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
};

// Packs the page and two flags into one number without overlap: page 3, finished, on the Steam
// Deck gives 3 * 4 + 2 + 1 = 15. Any change of the key makes sync rebuild the controls.
int page_key(const Wizard& wizard) {
    return wizard.page() * 4 + (wizard.finished() ? 2 : 0) + (wizard.options().platform == Platform::steamdeck);
}

int system_dpi() {
    // Must come before the question and before the first window: a process that is not DPI aware
    // is told 96 whatever the real setting.
    SetProcessDPIAware();
    const UINT dpi = GetDpiForSystem();
    return dpi == 0 ? 96 : static_cast<int>(dpi);
}

WizardServices with_window_services(WizardServices services) {
    if (!services.launch_game) {
        services.launch_game = [](const std::filesystem::path& program, const std::filesystem::path& folder) {
            const auto result = reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL));
            // ShellExecuteW returns no real handle: values above 32 mean success, the others are
            // error codes.
            if (result <= 32) throw SetupError("Cannot launch the installed game");
        };
    }
    // The installation thread is a single-threaded apartment of its own (shortcuts are COM objects).
    services.install = [install = std::move(services.install)](const InstallOptions& options, const Report& report) {
        // COM is initialised per thread, so the apartment held by run_wizard_window does not cover
        // this one. It lasts until install has returned or thrown.
        const platform::ComApartment apartment(platform::ComThreading::apartment);
        return install(options, report);
    };
    // The uninstall reads and removes shortcuts, COM objects too.
    if (services.uninstall) {
        // Wrapped only when present: a wrapper around an empty function would look like a working
        // service and throw when called.
        services.uninstall = [uninstall = std::move(services.uninstall)](const std::filesystem::path& folder,
                                                                         const Report& report) {
            const platform::ComApartment apartment(platform::ComThreading::apartment);
            return uninstall(folder, report);
        };
    }
    return services;
}

WizardWindow::WizardWindow(InstallOptions options, WizardServices services,
                           const std::filesystem::path& uninstall_folder)
    : wizard_(std::move(options), with_window_services(std::move(services)), uninstall_folder),
      dpi_(system_dpi()),
      scale_{dpi_},
      fonts_(dpi_) {
    // The wizard measures in layout units, the font in device pixels. The width is scaled up, and
    // the height found is scaled back: 30 pixels at 144 dpi become 30 * 96 / 144 = 20.
    wizard_.set_text_measure([this](const std::u16string& text, FontRole font, int width) {
        HDC screen = GetDC(nullptr);
        const int height = text_height(screen, text, fonts_.get(font), scale_(width));
        ReleaseDC(nullptr, screen);
        return MulDiv(height, 96, dpi_);
    });
}

WizardWindow::~WizardWindow() {
    if (header_ != nullptr) DeleteObject(header_);
    for (const auto& [colour, handle] : brushes_) DeleteObject(handle);
}

// The returned brush belongs to the cache and lives until the destructor. The colour messages ask
// for brushes again and again, and making a new one each time would use up GDI handles.
HBRUSH WizardWindow::brush(Colour colour) {
    const COLORREF ref = colour_ref(colour);
    for (const auto& [known, handle] : brushes_) {
        if (known == ref) return handle;
    }
    HBRUSH made = CreateSolidBrush(ref);
    brushes_.emplace_back(ref, made);
    return made;
}

void WizardWindow::create_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    window_class.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_resource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    window_class.lpszClassName = class_name;
    // The class stays registered in the process, so a second window may find it there and simply
    // use it.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw SetupError("Cannot register setup window");
    }

    // Created without WS_VISIBLE, so run can build the controls before the window appears.
    // WS_CLIPCHILDREN keeps the window's own painting off the native controls.
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const DWORD extended = WS_EX_CONTROLPARENT;
    // The layout size is that of the client area; the call below widens the frame by the borders
    // and the title bar.
    RECT frame{0, 0, scale_(window_width), scale_(window_height)};
    AdjustWindowRectEx(&frame, style, FALSE, extended);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The full screen serves as the work area if the query below fails and leaves the rectangle as
    // it is.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centres the window: a work area 1920 wide and a window 900 wide give (1920 - 900) / 2 = 510.
    // A window too large for the area starts at its edge, so the title bar stays in reach.
    const int x = work.left + std::max(0, static_cast<int>(work.right - work.left - width) / 2);
    const int y = work.top + std::max(0, static_cast<int>(work.bottom - work.top - height) / 2);
    // Passing this lets procedure find the object in WM_NCCREATE, before the call returns.
    window_ = CreateWindowExW(extended, class_name, wide(window_title), style, x, y, width, height, nullptr, nullptr,
                              instance, this);
    if (window_ == nullptr) throw SetupError("Cannot create setup window");
    // Windows before 10 20H1 and Wine ignore it; the title bar then keeps the system's colours.
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window_, immersive_dark_mode, &dark, sizeof(dark));
}

int WizardWindow::run(int show) {
    create_window();
    // Captures the handle by value and not this, because the function is called on other threads
    // and must not touch the members.
    wizard_.set_event_forward([window = window_](InstallEvent event) { post_event(window, std::move(event)); });
    build_controls();
    SetTimer(window_, stop_request_timer, 1000, nullptr);
    ShowWindow(window_, show);
    UpdateWindow(window_);
    MSG message{};
    // Kept only when GetMessageW fails; otherwise WM_QUIT brings the wizard's exit code from
    // WM_DESTROY.
    int exit_code = 1;
    while (true) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            exit_code = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) break;
        // Provides the dialog keys: Tab and arrows move the focus, Enter and Escape arrive as
        // WM_COMMAND with IDOK and IDCANCEL. After destruction the handle is no longer valid, but
        // the remaining messages must still be fetched until WM_QUIT.
        if (!destroyed_ && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exit_code;
}

// Runs on the installation thread and the movie threads: posting is all it does.
void WizardWindow::post_event(HWND window, InstallEvent event) {
    if (event.kind == InstallEvent::Kind::progress) {
        auto text = std::make_unique<std::u16string>(std::move(event.text));
        // The string changes owner only if the message was queued. If posting fails, the
        // unique_ptr still frees it and this one progress report is dropped.
        if (PostMessageW(window, progress_message, static_cast<WPARAM>(event.value),
                         reinterpret_cast<LPARAM>(text.get()))) {
            text.release();  // the window procedure frees it
        }
        return;
    }
    // The end must arrive, or the window would wait for ever; a full queue empties soon.
    while (!PostMessageW(window, completion_message, 0, 0) && IsWindow(window)) Sleep(10);
}

// ---- Controls -----------------------------------------------------------------------------------------------

HWND WizardWindow::add_control(const wchar_t* window_class, const std::u16string& text, DWORD style, const Rect& rect,
                               ControlId id, FontRole font, int role) {
    const RECT device = scale_(rect);
    HWND control =
        CreateWindowExW(0, window_class, wide(text), WS_CHILD | WS_VISIBLE | style, device.left, device.top,
                        device.right - device.left, device.bottom - device.top, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) throw SetupError("Cannot create setup control");
    // Recorded at once, so that destroy_controls still finds the control if a later step, such as
    // styling, throws.
    controls_.push_back(control);
    SetPropW(control, role_property, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(role)));
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.get(font)), FALSE);
    return control;
}

void WizardWindow::destroy_controls() {
    for (HWND control : controls_) {
        RemovePropW(control, role_property);
        DestroyWindow(control);
    }
    controls_.clear();
    // These rectangles keep paint from drawing texts the controls show, so they must go together
    // with the controls.
    static_texts_.clear();
    status_line_ = nullptr;
}

void WizardWindow::build_controls() {
    // Creating, filling and destroying controls sends notifications such as EN_CHANGE; without the
    // flag they would reach the wizard as user input.
    syncing_ = true;
    destroy_controls();
    built_ = page_key(wizard_);
    const Scene scene = wizard_.scene();
    const std::u16string title = wizard_.title();
    const std::u16string subtitle = wizard_.subtitle();
    const bool running = wizard_.page() == Wizard::page_installing && !wizard_.finished();
    const bool stopped = wizard_.finished() && !wizard_.succeeded();
    bool first_radio = true;
    for (const PaintItem& item : scene.items) {
        if (const auto* run = std::get_if<TextRun>(&item)) {
            // The page's title, subtitle, status line and error are static texts, as readable as any control.
            int role = -1;
            // The scene does not mark these texts, so they are recognised by content and font. A
            // run that keeps role -1 gets no control and is painted by the canvas.
            if (run->font == FontRole::heading && run->text == title) role = 0;
            if (run->text == subtitle && !subtitle.empty() && run->font == FontRole::body) role = role_muted;
            if (running && run->text == wizard_.status_line()) role = 0;
            if (stopped && run->wrap && run->text == wizard_.error_text()) role = role_on_box;
            if (role < 0) continue;
            // SS_NOPREFIX shows an ampersand as it is. A single line is centred vertically and
            // shortened with an ellipsis; a wrapped text needs neither.
            const DWORD style = SS_LEFT | SS_NOPREFIX | (run->wrap ? 0 : SS_ENDELLIPSIS | SS_CENTERIMAGE);
            HWND control = add_control(L"STATIC", run->text, style, run->rect, ControlId::none, run->font, role);
            if (running && run->text == wizard_.status_line()) status_line_ = control;
            static_texts_.push_back(run->rect);
        } else if (const auto* button = std::get_if<Button>(&item)) {
            // BS_OWNERDRAW sends the painting to WM_DRAWITEM, and BS_NOTIFY is needed for
            // BN_SETFOCUS, by which the wizard follows the focus.
            HWND control = add_control(L"BUTTON", button->caption, BS_OWNERDRAW | BS_NOTIFY | WS_TABSTOP, button->rect,
                                       button->id, button->font, 0);
            style_button(control, button->primary, button->background, button->rect, fonts_);
        } else if (const auto* card = std::get_if<Card>(&item)) {
            // Not the automatic button types: a click only notifies, and the mark changes when
            // update_controls copies it from the wizard. The two can therefore not drift apart.
            DWORD style = (card->radio ? BS_RADIOBUTTON : BS_CHECKBOX) | BS_NOTIFY | WS_TABSTOP;
            // Starts the group in which the arrow keys move; the radio cards that follow belong to
            // it.
            if (card->radio && first_radio) style |= WS_GROUP;
            if (card->radio) first_radio = false;
            HWND control = add_control(L"BUTTON", card->title, style, card->rect, card->id, FontRole::body_emphasis, 0);
            style_card(control, card->description, card->background, card->rect, fonts_);
        } else if (const auto* edit = std::get_if<EditField>(&item)) {
            // One line of text, vertically centred in the painted frame.
            HDC screen = GetDC(nullptr);
            HGDIOBJ old = SelectObject(screen, fonts_.get(edit->font));
            TEXTMETRICW metrics{};
            GetTextMetricsW(screen, &metrics);
            SelectObject(screen, old);
            ReleaseDC(nullptr, screen);
            // The control gets the height of one line and is centred in the field. At 96 dpi a
            // tmHeight of 16 gives 18, and in a field 30 high it starts (30 - 18) / 2 = 6 lower.
            const int line = MulDiv(metrics.tmHeight + 2, 96, dpi_);
            const Rect place{edit->text_rect.x, edit->text_rect.y + (edit->text_rect.height - line) / 2,
                             edit->text_rect.width, line};
            HWND control =
                add_control(L"EDIT", edit->text, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, place, edit->id, edit->font, 0);
            // Windows applies this limit to what the user types or pastes, not to text set by the
            // program.
            SendMessageW(control, EM_SETLIMITTEXT, edit->max_length, 0);
            edit_revision_ = edit->revision;
        }
    }
    update_controls();
    // Cleared before SetFocus, so that the focus notification gets through command to the wizard.
    syncing_ = false;
    if (HWND focus = GetDlgItem(window_, static_cast<int>(wizard_.focus())); focus != nullptr) SetFocus(focus);
    InvalidateRect(window_, nullptr, FALSE);
}

// Enabled and checked states, captions, the status line and edit texts the wizard itself changed.
void WizardWindow::update_controls() {
    // build_controls calls this with the flag already set, so the end restores the old value
    // instead of clearing it.
    const bool was_syncing = std::exchange(syncing_, true);
    for (HWND control : controls_) {
        const auto id = static_cast<ControlId>(GetDlgCtrlID(control));
        // Static texts share the id none and have no state to update here.
        if (id == ControlId::none) continue;
        const bool enabled = wizard_.enabled(id);
        // Here and below, a control is touched only when something differs: this runs after each
        // progress report, and needless calls would make the controls flicker.
        if ((IsWindowEnabled(control) != FALSE) != enabled) EnableWindow(control, enabled);
        if (widget_style(control) != nullptr && widget_style(control)->card) {
            const WPARAM check = wizard_.checked(id) ? BST_CHECKED : BST_UNCHECKED;
            if (static_cast<WPARAM>(SendMessageW(control, BM_GETCHECK, 0, 0)) != check) {
                SendMessageW(control, BM_SETCHECK, check, 0);
            }
        }
        if (id == ControlId::primary && window_text(control) != wizard_.primary_caption()) {
            SetWindowTextW(control, wide(wizard_.primary_caption()));
        }
    }
    // A disabled control keeps the keyboard focus unless it is moved: it goes where the wizard has it now.
    HWND focused = GetFocus();
    if (focused != nullptr && IsChild(window_, focused) && !IsWindowEnabled(focused)) {
        if (HWND wanted = GetDlgItem(window_, static_cast<int>(wizard_.focus())); wanted != nullptr) SetFocus(wanted);
    }
    if (status_line_ != nullptr && window_text(status_line_) != wizard_.status_line()) {
        SetWindowTextW(status_line_, wide(wizard_.status_line()));
    }
    const Scene scene = wizard_.scene();
    for (const PaintItem& item : scene.items) {
        const auto* edit = std::get_if<EditField>(&item);
        // Setting the text also moves the caret to the start, so it happens only for a new
        // revision and not while the user is simply typing.
        if (edit == nullptr || edit->revision == edit_revision_) continue;
        if (HWND control = GetDlgItem(window_, static_cast<int>(edit->id)); control != nullptr) {
            SetWindowTextW(control, wide(edit->text));
        }
        edit_revision_ = edit->revision;
    }
    syncing_ = was_syncing;
}

// After every action: close, rebuild or update, show what the wizard asks for, and repaint.
void WizardWindow::sync() {
    if (destroyed_) return;
    if (wizard_.closed()) {
        // WM_DESTROY is handled inside this call, so the controls are gone and destroyed_ is set
        // when it returns; nothing may follow.
        DestroyWindow(window_);
        return;
    }
    // Rebuilding is kept for a new page key, because it replaces the edit control and with it the
    // caret and selection.
    if (page_key(wizard_) != built_) {
        build_controls();
    } else {
        update_controls();
    }
    // Acts on changes only: setting a running timer again restarts its second, and frequent
    // progress reports could keep it from ever firing.
    if (wizard_.timer_running() != timer_on_) {
        timer_on_ = wizard_.timer_running();
        if (timer_on_) {
            SetTimer(window_, elapsed_timer, 1000, nullptr);
        } else {
            KillTimer(window_, elapsed_timer);
        }
    }
    InvalidateRect(window_, nullptr, FALSE);
    // These two come last because they open dialogs with message loops of their own; the window
    // must already be up to date and may change while they run.
    browse();
    show_message();
}

void WizardWindow::browse() {
    const std::optional<BrowseRequest> request = wizard_.take_browse_request();
    if (!request) return;
    try {
        // A cancelled picker returns nothing and leaves the wizard's value as it was.
        if (const std::optional<std::filesystem::path> chosen = show_picker(window_, *request)) {
            wizard_.browse_result(request->id, *chosen);
        }
    } catch (const std::exception& error) {
        // Caught here rather than in procedure, so that the wizard receives the error and the sync
        // below can show it.
        wizard_.report_error(error.what());
    }
    sync();
}

void WizardWindow::show_message() {
    // Timers and progress reports are still handled while a box is open, and their sync ends here
    // again; without the flag each would open another box.
    if (in_message_box_ || !wizard_.message()) return;
    // A copy, since events handled while the box is open may change the wizard's message.
    const WizardMessage message = *wizard_.message();
    const bool question = message.kind == WizardMessage::Kind::question;
    in_message_box_ = true;
    const int answer = MessageBoxW(window_, wide(message.text), wide(message.caption),
                                   question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONERROR);
    in_message_box_ = false;
    // The window may have been destroyed while the box was open; the answer then has nowhere to
    // go.
    if (destroyed_) return;
    // Any answer to a question other than IDYES counts as no, including the 0 of a box that could
    // not be shown.
    wizard_.activate(!question         ? ControlId::message_ok
                     : answer == IDYES ? ControlId::message_yes
                                       : ControlId::message_no);
    sync();
}

void WizardWindow::command(int id, int code, HWND control) {
    if (syncing_) return;
    const auto control_id = static_cast<ControlId>(id);
    // The dialog keys come without a control handle, which tells them from a real control whose id
    // happens to equal IDOK.
    if (id == IDOK && control == nullptr) {
        // Enter: the wizard knows the focus (BN_SETFOCUS, EN_SETFOCUS) and decides as for every view.
        wizard_.press(DialogKey::enter);
        sync();
        return;
    }
    if (id == IDCANCEL && control == nullptr) {
        wizard_.escape();
        sync();
        return;
    }
    // Button and edit codes share one switch because their values differ: BN_SETFOCUS is 6,
    // EN_SETFOCUS 256.
    switch (code) {
        case BN_CLICKED:
            wizard_.activate(control_id);
            sync();
            break;
        case BN_SETFOCUS:
        case EN_SETFOCUS:
            wizard_.set_focus(control_id);
            // The field around an edit is painted by the window from the scene, so the window has
            // to be repainted as well as the control.
            InvalidateRect(window_, nullptr, FALSE);
            break;
        case EN_KILLFOCUS:
            InvalidateRect(window_, nullptr, FALSE);
            break;
        case EN_CHANGE:
            wizard_.set_edit_text(control_id, window_text(control));
            InvalidateRect(window_, nullptr, FALSE);
            break;
        default:
            break;
    }
}

// ---- Painting ---------------------------------------------------------------------------------------------

// The band's gradient, stars and glow: the scene's items up to the end of the band's clip, once per window.
void WizardWindow::paint_header(HDC target) {
    const RECT band = scale_(header_band);
    if (header_ == nullptr) {
        const Scene scene = wizard_.scene();
        std::vector<PaintItem> items;
        for (const PaintItem& item : scene.items) {
            // The closing PopClip is copied too, so the clip is also undone when the band is
            // painted into the cache.
            items.push_back(item);
            if (std::holds_alternative<PopClip>(item)) break;
        }
        // The target must already hold a colour bitmap, as the buffer in paint does, or the cache
        // would be monochrome. Right and bottom serve as the size, which relies on a band that
        // starts at 0, 0.
        header_ = CreateCompatibleBitmap(target, band.right, band.bottom);
        HDC cache = CreateCompatibleDC(target);
        HGDIOBJ old = SelectObject(cache, header_);
        GdiCanvas canvas(cache, dpi_, [this](FontRole role) { return fonts_.get(role); });
        canvas.paint(items);
        SelectObject(cache, old);
        DeleteDC(cache);
    }
    HDC cache = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(cache, header_);
    // The origin set by paint applies to this copy: if the area starts at y 100, row 100 of the
    // band lands in the buffer's first row.
    BitBlt(target, 0, 0, band.right, band.bottom, cache, 0, 0, SRCCOPY);
    SelectObject(cache, old);
    DeleteDC(cache);
}

void WizardWindow::paint(HDC target, const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;
    HDC buffer = CreateCompatibleDC(target);
    // Only as large as the area to repaint, so a small change such as the elapsed time costs
    // little.
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ old = SelectObject(buffer, bitmap);
    SetViewportOrgEx(buffer, -area.left, -area.top, nullptr);

    const Scene scene = wizard_.scene();
    std::size_t first = 0;
    // The band is copied from its cache; its items end at the band's clip.
    if (!scene.items.empty() && std::holds_alternative<Gradient>(scene.items.front())) {
        paint_header(buffer);
        while (first < scene.items.size() && !std::holds_alternative<PopClip>(scene.items[first])) ++first;
        // Steps past the PopClip itself. If there was none, first ends up beyond the size and the
        // loop below paints nothing more.
        ++first;
    }
    GdiCanvas canvas(buffer, dpi_, [this](FontRole role) { return fonts_.get(role); });
    for (std::size_t i = first; i < scene.items.size(); ++i) {
        const PaintItem& item = scene.items[i];
        // Native controls paint themselves.
        if (std::holds_alternative<Button>(item) || std::holds_alternative<Card>(item)) continue;
        if (const auto* run = std::get_if<TextRun>(&item)) {
            bool native = false;
            // The comparison can be exact, because build_controls took these rectangles from the
            // wizard's scene unchanged.
            for (const Rect& rect : static_texts_) native = native || rect == run->rect;
            if (native) continue;
        }
        canvas.paint(item);
    }

    SetViewportOrgEx(buffer, 0, 0, nullptr);
    BitBlt(target, area.left, area.top, width, height, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, old);
    DeleteObject(bitmap);
    DeleteDC(buffer);
}

// ---- The window procedure ---------------------------------------------------------------------------------

LRESULT CALLBACK WizardWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<WizardWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // handle works with window_, and messages arrive before CreateWindowExW returns, so the
        // handle is stored here already.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WizardWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is attached
    // yet.
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    try {
        // A C++ exception must not travel through Windows' own code that called this procedure, so
        // it ends here.
        return self->handle(message, wparam, lparam);
    } catch (const std::exception& error) {
        // A failure of the window itself (a control not created or styled) is shown; the page stays.
        MessageBoxW(window, wide(utf8_to_utf16(replace_invalid_utf8(error.what()))), wide(window_title),
                    MB_OK | MB_ICONERROR);
        return 0;
    }
}

LRESULT WizardWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            // paint fills the area from its buffer; erasing it first would flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint_info{};
            HDC dc = BeginPaint(window_, &paint_info);
            paint(dc, paint_info.rcPaint);
            EndPaint(window_, &paint_info);
            return 0;
        }
        case WM_PRINTCLIENT: {
            RECT client{};
            GetClientRect(window_, &client);
            // The caller supplies the DC and there is no update region, so the whole client area
            // is painted.
            paint(reinterpret_cast<HDC>(wparam), client);
            return 0;
        }
        case WM_DRAWITEM:
            if (draw_styled_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
            break;
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, colour_ref(palette::text));
            SetBkColor(dc, colour_ref(palette::edit));
            // The colours set above apply to the characters and the cells behind them, the brush
            // to the rest of the control, so both must use the same colour. Windows does not
            // delete the brush.
            return reinterpret_cast<LRESULT>(brush(palette::edit));
        }
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(brush(palette::content));
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            // A control without the property reads as 0, plain text on the content background.
            // That covers messages sent during creation, before add_control sets it.
            const auto role =
                static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(reinterpret_cast<HWND>(lparam), role_property)));
            const Colour background = (role & role_on_box) != 0 ? palette::face : palette::content;
            SetTextColor(dc, colour_ref((role & role_muted) != 0 ? palette::muted : palette::text));
            SetBkColor(dc, colour_ref(background));
            return reinterpret_cast<LRESULT>(brush(background));
        }
        case WM_COMMAND:
            command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_TIMER:
            if (wparam == elapsed_timer) {
                // Repaints just this area and skips sync, as only the time has moved on.
                const RECT elapsed = scale_(elapsed_rect);
                InvalidateRect(window_, &elapsed, FALSE);
            } else if (wparam == stop_request_timer && wizard_.handle_install_events()) {
                // Reached only when the wizard answers true, so idle seconds do not update and
                // repaint the whole window.
                sync();
            }
            return 0;
        case progress_message: {
            // Takes ownership before anything else, so the string is freed even if the handling
            // throws.
            const std::unique_ptr<std::u16string> text(reinterpret_cast<std::u16string*>(lparam));
            wizard_.handle_install_event(
                InstallEvent{InstallEvent::Kind::progress, static_cast<int>(wparam), text ? *text : std::u16string()});
            sync();
            return 0;
        }
        case completion_message:
            wizard_.handle_install_event(InstallEvent{InstallEvent::Kind::completed, 0, {}});
            sync();
            return 0;
        case WM_CLOSE:
            // The wizard decides: the window is destroyed only if sync then finds it closed.
            // Returning 0 keeps DefWindowProcW from destroying it regardless.
            wizard_.close_box();
            sync();
            return 0;
        case WM_DESTROY:
            if (timer_on_) KillTimer(window_, elapsed_timer);
            KillTimer(window_, stop_request_timer);
            // Windows would destroy the children itself, but only after this message; done here,
            // their properties and the lists are cleared as well.
            destroy_controls();
            PostQuitMessage(wizard_.exit_code());
            destroyed_ = true;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace

int run_wizard_window(InstallOptions options, WizardServices services, const std::filesystem::path& uninstall_folder) {
    // Declared before the window and therefore released after it; the folder picker needs COM on
    // this thread.
    const platform::ComApartment apartment(platform::ComThreading::apartment);
    platform::register_common_controls();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    // Follows the window state requested by the starting program, for example minimised from a
    // shortcut, if it gave one.
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    WizardWindow window(std::move(options), std::move(services), uninstall_folder);
    return window.run(show);
}

}  // namespace tessavon::setup
