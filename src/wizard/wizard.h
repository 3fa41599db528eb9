// The setup wizard's core: state, pages, flow, texts and the installation thread, without any toolkit.
//
// Contract for views (SDL2 + Dear ImGui on Linux, Win32 + GDI on Windows):
// - One Wizard per window, used only on the window's thread. Construct it from the command line's options
//   (this proposes the default disc image and destination); it builds page 0.
// - Every frame (or WM_PAINT): call handle_install_events() first, then paint scene() (see paint.h). While
//   timer_running() the view repaints at least once a second (the elapsed time); otherwise a repaint after
//   each event is enough. set_wake() lets the installation thread wake a sleeping view.
// - Input: pointer_move/down/up/leave in layout units (window pixels / scale), navigate() for Tab, Shift+Tab,
//   arrows and the D-pad, press() for Enter, Space and the gamepad's Start and A buttons (key_action decides
//   what they do), escape() for Escape and the B button, close_box() for the window's close box. A view with
//   native controls may instead call activate(id) and set_focus(id) itself. Arrows and Space inside a focused
//   edit field belong to the edit field; Enter there is the primary button, as in a dialog.
// - Text inputs: paint an input at each EditField; report every change with set_edit_text(); when the
//   field's revision changes, replace the input's buffer with the field's text.
// - Browse: after any call, take_browse_request() tells when a Browse button was activated; show a picker
//   and answer with browse_result() (or nothing when the user cancels). report_error() shows a view's own
//   failure ("Cannot open folder chooser", ...) in the wizard's message.
// - Messages: while message() is set the page is modal; the scene paints the message with its buttons
//   (message_ok, or message_yes and message_no). A view may show a native message box instead and answer it
//   with activate(message_yes / message_no / message_ok).
// - When closed() turns true, the view closes the window and the process exits with exit_code(). A stop request
//   of the system (WizardServices::interrupted) is seen by handle_install_events() (and handle_install_event()),
//   so a view calls handle_install_events() at least once a second even while nothing else happens.
// - Text measuring: set_text_measure() with the view's real fonts, so wrapped boxes get their height.
// - Leaving the location page for a folder with an installation checks it on the installation's thread, through
//   the same events (checking() meanwhile); the page's controls but Cancel are disabled until it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/install_options.h"
#include "core/json.h"
#include "core/report.h"
#include "install/installation_check.h"
#include "wizard/dialog_keys.h"
#include "wizard/edition_pages.h"
#include "wizard/install_events.h"
#include "wizard/paint.h"

namespace tessavon::setup {

using SteadyTime = std::chrono::steady_clock::time_point;

// What the wizard calls outside itself; the defaults are the real ones, tests give explicit build inputs.
struct WizardServices {
    std::function<std::filesystem::path()> find_default_iso;  // empty: no disc image is proposed
    std::function<void(const std::filesystem::path& iso)> check_disc;  // opens the image as a Disc, closes it
    std::function<Json(const InstallOptions&, const Report&)> install;
    // Removes the installation in a folder, as --uninstall does; returns its result.
    std::function<Json(const std::filesystem::path& folder, const Report&)> uninstall;
    // What an installation of the platform in the folder still holds of its files (see installation_check.h);
    // run off the window's thread when the location page is left for a folder with an "installation.json".
    // Empty: no check, and no repair is offered.
    std::function<InstallationCheck(const std::filesystem::path& folder, Platform, const Report&)> check_installation;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> available_bytes;
    // Where the measured folder's volume begins, as the free-space text names it; empty: the path's root ("C:\").
    // On Linux every root is "/", so the wizard mode names the mount point instead (an SD card, a USB drive).
    std::function<std::filesystem::path(const std::filesystem::path& folder)> volume_root;
    // Starts the installed game; throws on failure. Empty: the end page offers no launch.
    std::function<void(const std::filesystem::path& program, const std::filesystem::path& folder)> launch_game;
    std::function<SteadyTime()> now;
    // The system whose page texts and rules the wizard follows (see edition_pages.h).
    Host host = this_host;
    // A Steam user folder exists on this device (the "Add to Steam" card can be used); empty: none.
    std::function<bool()> steam_found;
    // Steam runs now (it reads its library only when it starts); empty: it does not.
    std::function<bool()> steam_running;
    // Set when the system asks setup to stop (Ctrl-C, a closed session); may be null. Looked at on the window's
    // thread by handle_install_events(): the wizard then cancels as a confirmed Cancel does and closes once the
    // installation has ended (at once when none runs).
    const std::atomic<bool>* interrupted = nullptr;
};

// Disc, perform_install, the platform's free space and the steady clock; no default disc image, no launch.
WizardServices default_wizard_services();

// A message over the page: an error (OK) or the cancel question (Yes, No).
struct WizardMessage {
    enum class Kind { error, question };
    Kind kind = Kind::error;
    std::u16string caption;
    std::u16string text;
};

struct FileFilter {
    std::u16string name;     // "ISO disc image (*.iso)"
    std::u16string pattern;  // "*.iso"
};

// A picker the view should show: a file (filters, the first selected) or a folder, starting at `start`
// (a file or folder path, may be empty or not exist).
struct BrowseRequest {
    ControlId id = ControlId::none;  // browse_disc or browse_folder
    std::u16string title;
    bool folder = false;
    std::vector<FileFilter> filters;
    std::filesystem::path start;
    // The start folder could not be checked (UTF-8): the view reports it once its picker is ready, so that a
    // picker that cannot open is reported first.
    std::string start_error;
};

enum class Navigation { next, previous, up, down, left, right };

// Height in layout pixels of `text` wrapped at `width` in the role's font.
using TextMeasure = std::function<int(const std::u16string& text, FontRole font, int width)>;

// The state of one step of the left column.
enum class StepState { complete, current, later, failed, cancelled };

class Wizard {
public:
    static constexpr int page_version = 0;
    static constexpr int page_disc = 1;
    static constexpr int page_location = 2;
    static constexpr int page_review = 3;
    static constexpr int page_installing = 4;
    static constexpr int step_count = 5;

    explicit Wizard(InstallOptions options, WizardServices services = default_wizard_services());
    // With a folder, the uninstall of the installation there instead: its confirmation (shown as page_review),
    // then the removal and its result (page_installing), on the installation's thread and events.
    Wizard(InstallOptions options, WizardServices services, const std::filesystem::path& uninstall_folder);
    ~Wizard();  // a running installation is cancelled (when still possible) and joined
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // ---- Actions -----------------------------------------------------------------------------------------
    void advance();    // the primary button
    void back();       // pages 1 to 3
    void cancel();     // the Cancel button (also Escape without a message)
    void close_box();  // the window's close box
    // What a click, Enter or A does on a control; disabled controls and, while a message is shown, every
    // control but the message's buttons are ignored.
    void activate(ControlId id);
    void set_edit_text(ControlId edit, std::u16string text);
    std::optional<BrowseRequest> take_browse_request();
    void browse_result(ControlId browse, const std::filesystem::path& chosen);
    void report_error(std::string_view utf8_message);  // shows the error message (caption "Tessavon Setup")

    // ---- Installation events (window thread) -----------------------------------------------------------
    // Handles every queued progress and completion message; true when anything changed.
    bool handle_install_events();
    void set_wake(std::function<void()> wake);
    // Instead of the queue: every event goes to `forward` on the posting thread (a view posts it as a window
    // message) and comes back through handle_install_event() on the window's thread. Set before Install.
    void set_event_forward(std::function<void(InstallEvent)> forward);
    void handle_install_event(const InstallEvent& event);
    // Blocks the calling thread until an event is queued or the time is up (tests, and views that sleep).
    bool wait_for_install_event(std::chrono::milliseconds timeout);
    bool timer_running() const;  // the elapsed time is shown and ticks

    // ---- Focus and pointer -------------------------------------------------------------------------------
    void navigate(Navigation direction);  // also shows the focus ring
    void press(DialogKey key);           // Enter, Space, Start or A; also shows the focus ring
    void activate_focused();             // the focused control, as Space and A do
    void escape();  // answers a message with No / OK, else Cancel
    void set_focus(ControlId id);
    void set_focus_visible(bool visible);
    void pointer_move(int x, int y);
    void pointer_down(int x, int y);
    void pointer_up(int x, int y);
    void pointer_leave();

    // ---- What is shown -----------------------------------------------------------------------------------
    Scene scene() const;
    void set_text_measure(TextMeasure measure);

    // ---- State ---------------------------------------------------------------------------------------------
    const InstallOptions& options() const { return options_; }
    int page() const { return page_; }
    bool finished() const { return finished_; }
    bool succeeded() const { return succeeded_; }
    bool cancel_requested() const { return cancel_requested_.load(); }
    bool cancel_locked() const { return cancel_locked_; }
    int progress() const { return progress_; }
    std::optional<SteadyTime> start_time() const { return start_time_; }
    const Json& result() const { return result_; }
    const std::u16string& error_text() const { return error_text_; }
    const std::u16string& warning_text() const { return warning_text_; }
    bool free_space_known() const { return free_space_known_; }
    bool free_space_enough() const { return free_space_enough_; }
    const std::u16string& free_space_text() const { return free_space_text_; }
    const std::u16string& status_line() const { return status_line_; }
    const std::optional<WizardMessage>& message() const { return message_; }
    ControlId focus() const { return focus_; }
    bool closed() const { return closed_; }
    int exit_code() const;  // 1 when the installation ended without success, else 0

    // The page's texts and controls as they stand (also what scene() paints).
    std::u16string title() const;
    std::u16string subtitle() const;
    std::u16string primary_caption() const;
    bool enabled(ControlId id) const;  // false also for controls the page does not have
    bool checked(ControlId id) const;  // the cards
    bool has_control(ControlId id) const;
    std::u16string edit_text(ControlId edit) const;
    std::vector<StepState> step_states() const;
    std::u16string footer_text() const;
    std::u16string elapsed_text() const;  // format_elapsed of the run (0m 00s before it)
    std::u16string shortcuts_text() const;  // the shortcut row of the review and end pages
    const EditionPages& edition() const;    // the chosen version's pages on this host
    bool uninstalling() const { return uninstalling_; }
    // The location page's folder is being checked (its controls wait, Cancel still closes).
    bool checking() const { return checking_; }
    int check_progress() const { return check_progress_; }
    // The folder's installation did not verify: the review offers its repair, and the installation is one.
    bool repairing() const { return options_.repair && !uninstalling_; }
    const InstallationCheck& found() const { return found_; }
    std::u16string repaired_text() const;  // the end page's row: how many changed files went where
    std::u16string stayed_text() const;  // the uninstall's result row of what stayed in the folder

private:
    struct Outcome {
        bool succeeded = false;
        Json result;
        std::u16string error_text;
    };

    void build_page();
    void copy_inputs();
    void choose_platform(Platform platform);
    void measure_free_space();
    void start_check();
    void finish_check();
    int end_rows_bottom() const;  // below the end page's rows: the warning, then the launch card
    void start_installation();
    void run_installation();
    // A report whose progress goes to the window as events and whose cancel flag is the window's.
    Report posting_report();
    void handle(const InstallEvent& event);
    bool handle_interrupt();
    void request_cancel();
    void confirm_cancel();
    void finish_installation();
    void ask_cancel();
    void answer(ControlId button);
    void show_message(WizardMessage::Kind kind, std::u16string caption, std::u16string text);
    std::vector<ControlArea> control_areas() const;
    ControlId control_at(int x, int y) const;
    ControlState state_of(ControlId id) const;
    void focus_first();
    bool focusable(ControlId id) const;
    const OptionCard* option_card(ControlId id) const;  // a check card of the location page
    bool usable(const OptionCard& card) const;
    std::vector<const OptionCard*> made_cards() const;
    std::optional<ControlKind> kind_of(ControlId id) const;

    InstallOptions options_;
    WizardServices services_;
    int page_ = page_version;
    bool finished_ = false;
    bool succeeded_ = false;
    std::atomic<bool> cancel_requested_{false};
    bool cancel_locked_ = false;
    int progress_ = 0;
    std::optional<SteadyTime> start_time_;
    Json result_;
    std::u16string error_text_;
    std::u16string warning_text_;
    bool free_space_known_ = false;
    bool free_space_enough_ = false;
    std::u16string free_space_text_;
    std::u16string status_line_;
    std::thread worker_;
    Outcome outcome_;  // written by the worker, read after the join
    struct CheckOutcome {
        bool failed = false;
        InstallationCheck check;
        std::u16string error_text;
    };
    CheckOutcome check_outcome_;  // the same for the folder's check
    bool checking_ = false;
    int check_progress_ = 0;
    InstallationCheck found_;
    InstallEventQueue events_;

    // The page's controls.
    std::u16string disc_text_;
    std::u16string destination_text_;
    std::uint64_t edit_revision_ = 0;
    bool disc_found_ = false;
    std::vector<std::pair<ControlId, bool>> card_checked_;  // the location page's check cards
    bool launch_checked_ = true;
    bool steam_found_ = false;
    bool steam_running_ = false;              // when the installation ended
    std::vector<std::string> made_shortcuts_;  // what the installation recorded as made (UTF-8 paths)

    std::optional<WizardMessage> message_;
    std::optional<BrowseRequest> browse_request_;
    ControlId focus_ = ControlId::none;
    ControlId message_focus_ = ControlId::none;
    bool focus_visible_ = false;
    ControlId hover_ = ControlId::none;
    ControlId pressed_ = ControlId::none;
    TextMeasure measure_;
    bool closed_ = false;
    bool interrupt_handled_ = false;
    bool close_when_finished_ = false;
    bool uninstalling_ = false;
};

}  // namespace tessavon::setup
