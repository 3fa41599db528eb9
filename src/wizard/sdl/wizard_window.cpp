// The window's life: SDL and Dear ImGui set up, input turned into the wizard's actions, the scene painted.
#include "wizard/sdl/wizard_window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/error.h"
#include "core/text.h"
#include "wizard/sdl/browser_panel.h"
#include "wizard/sdl/font_set.h"
#include "wizard/sdl/frame_renderer.h"
#include "wizard/sdl/scene_painter.h"
#include "wizard/sdl/text_input.h"
#include "wizard/sdl/window_layout.h"
#include "wizard/sdl/wayland_seat.h"
#include "wizard/sdl/x11_display.h"

namespace tessavon::setup::sdl_view {
namespace {

// Puts a Wizard on screen in an SDL window and turns mouse, keyboard and gamepad events into calls
// on it. run() paints once, then sleeps until an event, hands the queue to handle(), lets the
// wizard take in what its thread posted, and paints again. While a browser panel is open it
// receives the input in the wizard's place; after_action() opens it and carries its result back.
// Text typed into an edit field goes through Dear ImGui and returns by edit_field() during
// painting. SDL must start before the window and renderer and end after them, and fonts must exist
// before the first frame.
constexpr int browser_input_key = 1;
constexpr const char* no_display =
    "Cannot open the setup window: no display is available; run setup with --install to install without a window";

// SDL's own signal handlers would turn Ctrl+C into a window close; setup handles its signals itself.
struct SdlSession {
    // Throws when there is no usable display. No destructor runs for an object whose constructor
    // throws, so the driver check below calls SDL_Quit() itself.
    SdlSession() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // By default SDL asks an X11 compositor to step aside for its windows, which can switch
        // off the effects of the whole desktop while setup is open; "0" leaves the compositor
        // running.
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A Wayland compositor without a seat has no keyboard or pointer for the window, and SDL would crash on
        // it: SDL stays with X11, and without an X display there is no display.
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        // Applies when the variable is unset, so that SDL may pick Wayland itself, or when it
        // names wayland. The override priority is needed because SDL_VIDEODRIVER in the
        // environment otherwise wins over a hint set in code.
        if ((asked == nullptr || std::strstr(asked, "wayland") != nullptr) && wayland_without_seat())
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw SetupError(no_display);
        // Without a display SDL falls back to drawing into memory, where nobody would see the window.
        const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
        // An empty name stands for a null driver. Refusing it here lets the window's constructor
        // build a string from the driver's name without a test.
        if (driver.empty() || driver == "offscreen" || driver == "dummy") {
            SDL_Quit();
            throw SetupError(no_display);
        }
        // A missing controller subsystem only costs the gamepad.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    ~SdlSession() { SDL_Quit(); }
};

// A deleter for unique_ptr, which calls it on non-null pointers alone, so a window that could not
// be created needs no extra test.
struct WindowFree {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererFree {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
// Runs when a controller's entry leaves the map, on unplugging, or when the window object ends.
struct ControllerFree {
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};

// Owns the Dear ImGui context, which GetIO() and GetStyle() reach as global state. It must exist
// before the font atlas is filled and the backends start, and it must outlive both backends.
struct ImGuiSession {
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Setup keeps no settings or logs of its own.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        ImGuiStyle& style = ImGui::GetStyle();
        // With no padding, border or rounding, content can start at the very corner of an ImGui
        // window without an offset.
        style.WindowPadding = ImVec2(0, 0);
        style.WindowBorderSize = 0;
        style.WindowRounding = 0;
    }
    ~ImGuiSession() { ImGui::DestroyContext(); }
};

bool is_edit(ControlId id) { return id == ControlId::disc_edit || id == ControlId::destination_edit; }

// Passes itself to render_frame() as the EditFieldHost, so painting and text input share the
// fonts, the scale and the focus kept here.
class WizardWindow : public EditFieldHost {
public:
    explicit WizardWindow(Wizard& wizard);
    ~WizardWindow() override;
    int run();

    void edit_field(const EditField& field) override;

private:
    void handle(const SDL_Event& event);
    void handle_key(const SDL_Event& event);
    void forward_key(const SDL_Event& event);
    void handle_button(SDL_GameControllerButton button);
    void browser_key(BrowserKey key);
    void pointer(const SDL_Event& event);
    void after_action();
    void frame();
    bool text_input_focused() const;
    std::pair<int, int> layout_point(int x, int y) const {
        // Undoes the offset, then the scale. floor() matters left of and above the layout: with x
        // = 39, an offset of 40 and dpi 192 the result is -0.5, which floors to -1, outside; a
        // plain cast would give 0, the layout's first column.
        return {static_cast<int>(std::floor((x - layout_.x) * 96.0 / layout_.dpi)),
                static_cast<int>(std::floor((y - layout_.y) * 96.0 / layout_.dpi))};
    }
    std::vector<std::vector<PaintItem>> layers() const;
    // The layout from the window's size, and the fonts for its scale and the characters shown.
    void follow_window_size();
    void load_fonts();

    // Borrowed: the wizard must outlive this object, whose destructor still calls it to remove the
    // two callbacks.
    Wizard& wizard_;
    // Members are destroyed in reverse order, so SDL quits after the ImGui context, the
    // controllers, the renderer and the window are gone. Moving this below window_ would destroy
    // the window after SDL_Quit().
    SdlSession sdl_;
    WindowLayout layout_;
    // Characters are added as they are shown and none is taken out, so going back to an earlier
    // page needs no new atlas.
    std::set<char32_t> characters_;
    std::unique_ptr<SDL_Window, WindowFree> window_;
    std::unique_ptr<SDL_Renderer, RendererFree> renderer_;
    // Keyed by joystick instance id, the number a removal event carries.
    std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, ControllerFree>> controllers_;
    ImGuiSession imgui_;
    std::unique_ptr<FontSet> fonts_;
    std::unique_ptr<ScenePainter> painter_;
    // One input per edit field, made when the field is first painted and kept when its page is
    // left.
    std::map<ControlId, TextInput> inputs_;
    TextInput browser_input_{browser_input_key};
    std::optional<BrowserPanel> browser_;
    HeaderCache header_;
    Uint32 wake_event_ = 0;
    // True once both ImGui backends run. load_fonts() is also called before that and must then
    // leave the backend's texture alone.
    bool renderer_ready_ = false;
};

// The order counts: window, renderer, fonts, backends, and last the callbacks, because the text
// measure needs painter_. SDL is already running, since sdl_ is built before this body.
WizardWindow::WizardWindow(Wizard& wizard) : wizard_(wizard) {
    // What the desktop is: the X server says whether a window manager runs and what Xft.dpi the user chose.
    const std::string driver = SDL_GetCurrentVideoDriver();
    std::optional<X11Desktop> desktop = driver == "x11" ? read_x11_desktop() : std::nullopt;
    // Without an answer from X11 (another driver, or no connection) desktop is empty and a window
    // manager is assumed, so the two environment variables decide alone.
    const bool fill_screen =
        (desktop && !desktop->window_manager) || game_mode_session(std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("SteamDeck"));
    SDL_Rect bounds{0, 0, 0, 0};
    // Zero sizes mean that the bounds are unknown; the fill-screen branch is then passed over and
    // a centred window opens.
    if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 0, 0};

    const std::string title = utf16_to_utf8(window_title);
    if (fill_screen && bounds.w > 0 && bounds.h > 0) {
        // Nobody places or decorates the window: it takes the whole screen itself.
        window_.reset(SDL_CreateWindow(title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h,
                                       SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS));
    } else {
        // The user's scale (Xft.dpi, what desktops set), else what SDL measures of the screen.
        float display_dpi = desktop ? xft_dpi(desktop->resources) : 0;
        // SDL is asked only when Xft.dpi gave nothing. A failed call puts 0 back, the value
        // window_dpi() takes as unknown.
        if (display_dpi <= 0 && SDL_GetDisplayDPI(0, &display_dpi, nullptr, nullptr) != 0) display_dpi = 0;
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
        // A result of 144 means one and a half times the layout, a window of 1320 x 990 for 880 x
        // 660.
        const int dpi = window_dpi(display_dpi, usable.w, usable.h);
        window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       scale_layout(window_width, dpi), scale_layout(window_height, dpi),
                                       SDL_WINDOW_SHOWN));
    }
    if (!window_) throw SetupError(std::string("Cannot create setup window: ") + SDL_GetError());
    // Without a window manager nobody gives the window the keyboard.
    if (desktop && !desktop->window_manager) SDL_SetWindowInputFocus(window_.get());
    // The software renderer needs no GPU and draws the palette's colours exactly.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) throw SetupError(std::string("Cannot create setup window: ") + SDL_GetError());

    // The first page's characters go in before the fonts are built, or the first frame would have
    // to build the atlas again.
    collect_characters(wizard_.scene().items, characters_);
    follow_window_size();
    // follow_window_size() returns early when the renderer reports no size. The fonts are then
    // built for the default 96 dpi, because frame() uses painter_ without a test.
    if (!fonts_) load_fonts();
    ImGui_ImplSDL2_InitForSDLRenderer(window_.get());
    ImGui_ImplSDLRenderer_Init(renderer_.get());
    renderer_ready_ = true;

    wake_event_ = SDL_RegisterEvents(1);
    const Uint32 wake_type = wake_event_;
    // May run on the installation's thread, so it only pushes an event, which SDL allows from
    // other threads, and holds the type by value. handle() has no case for that type: its arrival
    // ends the wait in run(), which then collects what was posted.
    wizard_.set_wake([wake_type] {
        SDL_Event event{};
        event.type = wake_type;
        SDL_PushEvent(&event);
    });
    // Captures this and not the painter, because load_fonts() replaces painter_; each call
    // measures with the fonts in use at that moment.
    wizard_.set_text_measure([this](const std::u16string& text, FontRole font, int width) {
        return painter_->text_height(text, font, width);
    });
    // SDL sends SDL_TEXTINPUT only while text input is on. It is turned on once here, and the
    // focused field takes the text.
    SDL_StartTextInput();
}

// The callbacks go first: the wizard lives on and would otherwise call into a window that is gone.
// The backends shut down in this body, while the renderer and the ImGui context still exist.
WizardWindow::~WizardWindow() {
    wizard_.set_wake({});
    wizard_.set_text_measure({});
    header_.reset();
    if (renderer_ready_) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
}

int WizardWindow::run() {
    // Painted before the first wait, or the window would stay blank until an event or the timeout
    // came.
    frame();
    while (!wizard_.closed()) {
        // Sleep until input or an installation event; tick for the elapsed time and the text cursor.
        const int timeout = wizard_.timer_running() || text_input_focused() ? 100 : 1000;
        SDL_Event event;
        // The rest of the queue is emptied before painting, so a burst of mouse moves costs one
        // frame. A timeout falls through and paints too, which moves the elapsed time on.
        if (SDL_WaitEventTimeout(&event, timeout)) {
            handle(event);
            while (!wizard_.closed() && SDL_PollEvent(&event)) handle(event);
        }
        wizard_.handle_install_events();
        // An interrupt or a finished installation may have closed the wizard just now; leave
        // without another frame.
        if (wizard_.closed()) break;
        frame();
    }
    return wizard_.exit_code();
}

bool WizardWindow::text_input_focused() const {
    // An open panel takes the keyboard from the wizard's fields, and so does a message. The answer
    // sets the wait in run() and decides whether Left, Right and Space edit text or act on
    // controls.
    return browser_ ? browser_->path_focused() : is_edit(wizard_.focus()) && !wizard_.message();
}

// Runs after each event. A finished panel is closed first, with its request copied and its choice
// taken before reset() destroys it; a cancelled one has no choice and changes nothing. Then a
// waiting request may open a new panel.
void WizardWindow::after_action() {
    if (browser_ && browser_->done()) {
        const BrowseRequest request = browser_->browser().request();
        std::optional<std::filesystem::path> chosen = browser_->chosen();
        browser_.reset();
        if (chosen) wizard_.browse_result(request.id, *chosen);
    }
    if (!browser_) {
        std::optional<BrowseRequest> request = wizard_.take_browse_request();
        // A start folder that could not be examined gives an error message in place of a panel.
        // Taking the request empties the wizard's slot, so one request opens at most one panel.
        if (request && !request->start_error.empty()) {
            wizard_.report_error(request->start_error);
        } else if (request) {
            const char* home = std::getenv("HOME");
            std::filesystem::path home_folder = home != nullptr && *home != '\0' ? home : "/";
            browser_.emplace(*request, home_folder, browser_places(home_folder, {"/run/media", "/media"}));
        }
    }
}

// Every case ends in after_action(), because a click, key or button may have finished the panel or
// asked for one.
void WizardWindow::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // The panel is dropped without a result before the wizard decides whether it closes or
            // asks.
            browser_.reset();
            wizard_.close_box();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                browser_.reset();
                wizard_.close_box();
            } else if (event.window.event == SDL_WINDOWEVENT_LEAVE && !browser_) {
                wizard_.pointer_leave();
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // A compositor that makes every window fullscreen (a kiosk, Game Mode) decides the size.
                follow_window_size();
            }
            ImGui_ImplSDL2_ProcessEvent(&event);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            ImGui_ImplSDL2_ProcessEvent(&event);
            pointer(event);
            break;
        // Presses are not given to ImGui here: handle_key() forwards just those meant for an edit
        // field.
        case SDL_KEYDOWN:
            handle_key(event);
            break;
        // Releases are forwarded whatever has the focus, so ImGui does not go on holding a key
        // whose field lost the focus in between.
        case SDL_KEYUP:
            forward_key(event);
            break;
        case SDL_TEXTINPUT:
            ImGui_ImplSDL2_ProcessEvent(&event);
            // Into the input at once, so a key that follows (Enter is Next) finds the text complete.
            if (text_input_focused()) frame();
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event "which" is a device index, while the removal event carries an instance
            // id. The id is looked up after opening, so that the erase below finds the entry.
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which))
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))].reset(controller);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            controllers_.erase(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            handle_button(static_cast<SDL_GameControllerButton>(event.cbutton.button));
            break;
        default:
            break;
    }
    after_action();
}

void WizardWindow::pointer(const SDL_Event& event) {
    if (event.type == SDL_MOUSEWHEEL) {
        if (browser_) browser_->wheel(event.wheel.y);
        return;
    }
    const bool motion = event.type == SDL_MOUSEMOTION;
    // Buttons other than the left one do nothing here, in the panel and in the wizard alike.
    if (!motion && event.button.button != SDL_BUTTON_LEFT) return;
    auto [x, y] = motion ? layout_point(event.motion.x, event.motion.y) : layout_point(event.button.x, event.button.y);
    if (browser_) {
        if (motion) browser_->pointer_move(x, y);
        else if (event.type == SDL_MOUSEBUTTONDOWN) browser_->pointer_down(x, y, event.button.clicks >= 2);
        else browser_->pointer_up(x, y);
        return;
    }
    if (motion) wizard_.pointer_move(x, y);
    else if (event.type == SDL_MOUSEBUTTONDOWN) wizard_.pointer_down(x, y);
    else wizard_.pointer_up(x, y);
}

void WizardWindow::browser_key(BrowserKey key) { browser_->key(key); }

void WizardWindow::handle_key(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    bool typing = text_input_focused();
    if (browser_) {
        // Tested before typing is considered, so Ctrl+H works in the path field too.
        if (key == SDLK_h && (event.key.keysym.mod & KMOD_CTRL) != 0) return browser_key(BrowserKey::toggle_hidden);
        // These presses mean the same whether or not the path field has the focus, and do not
        // reach the field.
        switch (key) {
            case SDLK_TAB:
                return browser_key(shift ? BrowserKey::previous : BrowserKey::next);
            case SDLK_UP:
                return browser_key(BrowserKey::up);
            case SDLK_DOWN:
                return browser_key(BrowserKey::down);
            case SDLK_PAGEUP:
                return browser_key(BrowserKey::page_up);
            case SDLK_PAGEDOWN:
                return browser_key(BrowserKey::page_down);
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                return browser_key(BrowserKey::activate);
            case SDLK_ESCAPE:
                return browser_key(BrowserKey::cancel);
            default:
                break;
        }
        // Left, Right, Space and Backspace edit the path while it has the focus and otherwise act
        // on the panel; other keys are then dropped.
        if (!typing) {
            if (key == SDLK_LEFT) return browser_key(BrowserKey::left);
            if (key == SDLK_RIGHT) return browser_key(BrowserKey::right);
            if (key == SDLK_SPACE) return browser_key(BrowserKey::activate);
            if (key == SDLK_BACKSPACE) return browser_key(BrowserKey::parent);
            return;
        }
        forward_key(event);
        return;
    }
    if (wizard_.message()) typing = false;
    switch (key) {
        case SDLK_TAB:
            return wizard_.navigate(shift ? Navigation::previous : Navigation::next);
        case SDLK_UP:
            return wizard_.navigate(Navigation::up);
        case SDLK_DOWN:
            return wizard_.navigate(Navigation::down);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return wizard_.press(DialogKey::enter);
        case SDLK_ESCAPE:
            return wizard_.escape();
        default:
            break;
    }
    // The same split for the wizard's pages: with an edit field focused these keys go on to ImGui.
    if (!typing) {
        if (key == SDLK_LEFT) return wizard_.navigate(Navigation::left);
        if (key == SDLK_RIGHT) return wizard_.navigate(Navigation::right);
        if (key == SDLK_SPACE) return wizard_.press(DialogKey::space);
        return;
    }
    forward_key(event);
}

// The modifiers are written after the backend, which sets them itself, and before frame() uses
// them. A release needs no frame of its own, as the next one sees it.
void WizardWindow::forward_key(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    // The backend reads the modifiers as they are now, which may be after the key's own release.
    ImGuiIO& io = ImGui::GetIO();
    const Uint16 mod = event.key.keysym.mod;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
    // Dear ImGui 1.86 reads keys as held states: a press and release within one frame would be lost.
    if (event.type == SDL_KEYDOWN) frame();
}

// The panel and the wizard have separate maps: X, Y and Back act in the panel alone, Start in the
// wizard alone.
void WizardWindow::handle_button(SDL_GameControllerButton button) {
    if (browser_) {
        switch (button) {
            case SDL_CONTROLLER_BUTTON_A:
                return browser_key(BrowserKey::activate);
            case SDL_CONTROLLER_BUTTON_B:
                return browser_key(BrowserKey::cancel);
            case SDL_CONTROLLER_BUTTON_X:
                return browser_key(BrowserKey::choose);
            case SDL_CONTROLLER_BUTTON_Y:
                return browser_key(BrowserKey::parent);
            case SDL_CONTROLLER_BUTTON_BACK:
                return browser_key(BrowserKey::toggle_hidden);
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                return browser_key(BrowserKey::up);
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                return browser_key(BrowserKey::down);
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                return browser_key(BrowserKey::left);
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                return browser_key(BrowserKey::right);
            case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                return browser_key(BrowserKey::previous);
            case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                return browser_key(BrowserKey::next);
            default:
                return;
        }
    }
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return wizard_.press(DialogKey::a_button);
        case SDL_CONTROLLER_BUTTON_START:
            return wizard_.press(DialogKey::start_button);
        case SDL_CONTROLLER_BUTTON_B:
            return wizard_.escape();
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return wizard_.navigate(Navigation::up);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return wizard_.navigate(Navigation::down);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return wizard_.navigate(Navigation::left);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return wizard_.navigate(Navigation::right);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return wizard_.navigate(Navigation::previous);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return wizard_.navigate(Navigation::next);
        default:
            return;
    }
}

void WizardWindow::edit_field(const EditField& field) {
    // The id none marks the browser panel's path field, which has an input of its own. A selection
    // the panel asks for is applied before show(), so it counts in this same frame.
    if (field.id == ControlId::none) {
        if (!browser_) return;
        if (auto selection = browser_->take_path_selection()) browser_input_.select(selection->first, selection->second);
        if (browser_input_.show(*fonts_, layout_.dpi, field, browser_->path_focused())) browser_->set_typed(browser_input_.text());
        return;
    }
    auto [it, added] = inputs_.try_emplace(field.id, static_cast<int>(field.id));
    TextInput& input = it->second;
    // The page is still painted beneath a message or the panel, so its field must be told that it
    // has no focus.
    const bool focused = field.focused && !wizard_.message() && !browser_;
    if (input.show(*fonts_, layout_.dpi, field, focused)) wizard_.set_edit_text(field.id, utf8_to_utf16(input.text()));
}

std::vector<std::vector<PaintItem>> WizardWindow::layers() const {
    // Bottom layer first: the panel is painted over the wizard's page.
    std::vector<std::vector<PaintItem>> layers = {wizard_.scene().items};
    if (browser_) layers.push_back(browser_->items());
    return layers;
}

void WizardWindow::follow_window_size() {
    int width = 0;
    int height = 0;
    // With an unknown or empty size the previous layout and fonts stay in use.
    if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0 || width <= 0 || height <= 0) return;
    const WindowLayout layout = fit_layout(width, height);
    // A change of position alone keeps the fonts. The second test covers the first call, where a
    // layout of 96 dpi equals the default and would otherwise build none.
    const bool rescaled = layout.dpi != layout_.dpi || !fonts_;
    layout_ = layout;
    if (rescaled) load_fonts();
}

void WizardWindow::load_fonts() {
    // The atlas refers to the old set's data until it is cleared; the header was painted with the old fonts.
    header_.reset();
    painter_.reset();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    fonts_ = std::make_unique<FontSet>(*io.Fonts, layout_.dpi, characters_);
    painter_ = std::make_unique<ScenePainter>(*fonts_, layout_.dpi);
    if (renderer_ready_) ImGui_ImplSDLRenderer_DestroyFontsTexture();  // made again by the next frame
}

void WizardWindow::frame() {
    std::vector<std::vector<PaintItem>> shown = layers();
    // A character the fonts do not have yet (a folder name in Japanese): the atlas is made again with it.
    bool added = false;
    // collect_characters() stands before the || so that it runs for each layer; the other way
    // round, the layers after the first addition would be skipped.
    for (const std::vector<PaintItem>& layer : shown) added = collect_characters(layer, characters_) || added;
    // Must come before the new frame starts, because ImGui locks the atlas while a frame is being
    // built.
    if (added) load_fonts();
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    render_frame(*renderer_, *painter_, shown, *this, header_, layout_);
    SDL_RenderPresent(renderer_.get());
}

}  // namespace

// The window lives inside this call, so its callbacks are out of the wizard again by the time the
// exit code is returned.
int run_wizard_window(Wizard& wizard) {
    WizardWindow window(wizard);
    return window.run();
}

}  // namespace tessavon::setup::sdl_view
