// The wizard's flow: pages, their checks, Cancel, the installation thread and its messages, focus and pointer.
#include "wizard/wizard.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "install/destination.h"
#include "install/destination_probe.h"
#include "install/installed_files.h"
#include "wizard/wizard_texts.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Holds the wizard's state without drawing anything: the current page, the options, an open
// message, the focus, and the work done on a second thread. Input arrives as activate(),
// navigate(), press() or pointer calls, and most of it ends in activate(), which obeys enabled().
// advance() checks a page and moves on, and build_page() refills the page's fields from options_,
// so copy_inputs() must run first. The worker thread reports through events_ and leaves its
// outcome in a member that the main thread reads after joining. The title, captions, steps and
// control states are worked out from these fields on request.
std::u16string message_text(std::string_view utf8) { return utf8_to_utf16(replace_invalid_utf8(utf8)); }

std::u16string path_text(const fs::path& path) { return path_display_text(path); }

// Answers false for an empty text, for one that cannot be turned into a path, and for a path that
// cannot be examined, so it can be called on each change of the text.
bool names_regular_file(const std::u16string& text) {
    if (text.empty()) return false;
    try {
        std::error_code error;
        return fs::is_regular_file(utf16_to_path(text), error);
    } catch (const std::exception&) {
        return false;
    }
}

// The edit boxes hold at most this many UTF-16 units, as the system's own text boxes do.
constexpr std::size_t max_edit_length = 32767;

// The shortcuts an installation made, as its result or else its "installation.json" lists them.
std::vector<std::string> recorded_shortcuts(const Json& result, const fs::path& folder) {
    Json list;
    // The result wins when it has the key, even if its list is empty; the file is read only when
    // the key is absent.
    if (result.is_object() && result.contains("shortcuts")) {
        list = result["shortcuts"];
    } else {
        try {
            const Json metadata = read_json_file(folder / "installation.json");
            if (metadata.is_object() && metadata.contains("shortcuts")) list = metadata["shortcuts"];
        } catch (const std::exception&) {
            // Nothing readable was recorded: the row says nothing was made.
        }
    }
    std::vector<std::string> paths;
    if (!list.is_array()) return paths;
    for (const Json& entry : list) {
        // Entries that are not strings are passed over, and a value that is no array gives an
        // empty list.
        if (entry.is_string()) paths.push_back(entry.get<std::string>());
    }
    return paths;
}

bool is_message_button(ControlId id) {
    return id == ControlId::message_ok || id == ControlId::message_yes || id == ControlId::message_no;
}

}  // namespace

// An empty folder selects installing in the constructor below.
Wizard::Wizard(InstallOptions options, WizardServices services)
    : Wizard(std::move(options), std::move(services), fs::path()) {}

// A folder to uninstall makes this an uninstall, which starts at the review page as its
// confirmation and needs no disc, default folder or option cards. Otherwise empty options are
// filled with defaults, and values given by the caller stay.
Wizard::Wizard(InstallOptions options, WizardServices services, const fs::path& uninstall_folder)
    : options_(std::move(options)), services_(std::move(services)) {
    // Filled in before anything else, so the later code can call the clock without a test.
    if (!services_.now) services_.now = [] { return std::chrono::steady_clock::now(); };
    if (!uninstall_folder.empty()) {
        uninstalling_ = true;
        options_.destination = uninstall_folder;
        page_ = page_review;
        build_page();
        return;
    }
    if (options_.iso_path.empty() && services_.find_default_iso) options_.iso_path = services_.find_default_iso();
    if (options_.destination.empty()) options_.destination = default_destination(options_.platform);
    // Must be known before the loop below, because usable() reads it.
    steam_found_ = services_.steam_found && services_.steam_found();
    const HostPages& pages = host_pages(services_.host);
    // Both editions are prepared, since the player can still switch on the version page. The
    // second test has the last word: a card proposed as checked that needs Steam ends as false
    // when Steam was not found.
    for (const EditionPages* edition : {&pages.windows, &pages.steamdeck}) {
        for (const OptionCard& card : edition->cards) {
            if (card.proposal == OptionCard::Proposal::checked) options_.*card.option = true;
            if (!usable(card)) options_.*card.option = false;
        }
    }
    build_page();
}

// Destroying a joinable std::thread ends the program, so the worker is joined. The flag is set
// first because the worker's report points to it, which lets the work stop early.
Wizard::~Wizard() {
    if (worker_.joinable()) {
        cancel_requested_ = true;
        worker_.join();
    }
}

// ---- Pages ------------------------------------------------------------------------------------------------

void Wizard::build_page() {
    // The page's texts are taken from options_ again, so anything typed and not yet copied is lost
    // here.
    disc_text_ = path_text(options_.iso_path);
    destination_text_ = path_text(options_.destination);
    // Counts the texts put in by the wizard itself. set_edit_text() leaves it alone, so typing
    // does not change it.
    ++edit_revision_;
    disc_found_ = names_regular_file(disc_text_);
    card_checked_.clear();
    for (const OptionCard& card : edition().cards) {
        // An unusable card shows as unchecked whatever the option says.
        card_checked_.emplace_back(card.id, usable(card) && options_.*card.option);
    }
    // Set again with each page, so the launch card starts checked when the finished page is built.
    launch_checked_ = true;
    hover_ = ControlId::none;
    pressed_ = ControlId::none;
    // Other pages skip the measurement, which asks the file system.
    if (page_ == page_location) measure_free_space();
    focus_first();
}

// Picks a control the player can use at once. While an installation runs, the primary button is
// disabled, so the focus goes to Cancel.
void Wizard::focus_first() {
    if (page_ == page_version) {
        focus_ = options_.platform == Platform::steamdeck ? ControlId::steamdeck_card : ControlId::windows_card;
    } else if (page_ == page_installing && !finished_) {
        focus_ = ControlId::cancel;
    } else {
        focus_ = ControlId::primary;
    }
}

// Copies just the fields of the page now shown; the others already have their values in options_.
// Turning a text into a path can throw, so advance() and back() call this inside a try. The
// option_card() pointer needs no test, because has_control() is true for a card only when the
// edition has it.
void Wizard::copy_inputs() {
    if (has_control(ControlId::disc_edit)) options_.iso_path = utf16_to_path(disc_text_);
    if (has_control(ControlId::destination_edit)) options_.destination = utf16_to_path(destination_text_);
    for (const auto& [id, on] : card_checked_) {
        if (has_control(id)) options_.*option_card(id)->option = on;
    }
}

// Follows the chosen platform, so switching on the version page changes the cards and texts of the
// pages after it.
const EditionPages& Wizard::edition() const { return edition_pages(services_.host, options_.platform); }

const OptionCard* Wizard::option_card(ControlId id) const {
    for (const OptionCard& card : edition().cards) {
        if (card.id == id) return &card;
    }
    return nullptr;
}

bool Wizard::usable(const OptionCard& card) const {
    return card.needs == OptionCard::Needs::nothing || steam_found_;
}

// Serves Next, Install, Finish and Close. A check that fails throws and becomes a message, and the
// page stays because ++page_ was not reached. Two ways leave early: the folder's check goes on in
// finish_check(), and the review page starts the worker.
void Wizard::advance() {
    if (message_ || closed_ || checking_) return;
    if (finished_) {
        if (succeeded_ && has_control(ControlId::launch_card) && launch_checked_) {
            // A failed launch keeps the window open with a message. The player can clear the
            // launch card and finish without it.
            try {
                services_.launch_game(options_.destination / edition().launch_program, options_.destination);
            } catch (const std::exception&) {
                show_message(WizardMessage::Kind::error, window_title, u"Cannot launch the installed game");
                return;
            }
        }
        closed_ = true;
        return;
    }
    if (page_ == page_installing) return;
    try {
        copy_inputs();
        if (page_ == page_disc) services_.check_disc(options_.iso_path);
        if (page_ == page_location) {
            // The validated path replaces the typed one before it is probed, so the later steps
            // work on the same folder.
            options_.destination = validate_destination(options_.destination, options_);
            if (host_pages(services_.host).probe_destination) probe_destination(options_.destination);
            // Forgets what an earlier check found, as the player may have come back and chosen
            // another folder.
            options_.repair = false;
            found_ = {};
            std::error_code error;
            if (services_.check_installation &&
                fs::exists(fs::symlink_status(options_.destination / installation_metadata_name, error))) {
                start_check();
                return;
            }
        }
        if (page_ == page_review) {
            start_installation();
            return;
        }
        ++page_;
        build_page();
    } catch (const std::exception& error) {
        show_message(WizardMessage::Kind::error, window_title, message_text(error.what()));
    }
}

// What was typed is kept even when going back, so a text that cannot become a path holds the
// player on the page with an error.
void Wizard::back() {
    if (message_ || !enabled(ControlId::back)) return;
    try {
        copy_inputs();
    } catch (const std::exception& error) {
        show_message(WizardMessage::Kind::error, window_title, message_text(error.what()));
        return;
    }
    // The folder is checked again when the location page is left again: the player may have mended it.
    if (page_ == page_review) {
        options_.repair = false;
        found_ = {};
    }
    --page_;
    build_page();
}

void Wizard::cancel() {
    if (message_ || closed_) return;
    close_box();
}

void Wizard::close_box() {
    // Before the installation, or after its end, the window closes at once, even with a message
    // open. This covers the folder's check, which runs on the location page: the destructor stops
    // and joins its thread.
    if (page_ != page_installing || finished_) {
        closed_ = true;
        return;
    }
    // A removal runs to its end: its journal would only finish it on the next run.
    if (uninstalling_) return;
    // In the final phase there is nothing left to cancel; after a Yes the question is asked again all the same.
    if (message_ || cancel_locked_) return;
    show_message(WizardMessage::Kind::question, u"Cancel installation",
                 u"Cancel installation? Your existing installation will be preserved.");
}

void Wizard::choose_platform(Platform platform) {
    const Platform old = options_.platform;
    options_.platform = platform;
    try {
        // A folder the player chose stays; the destination changes only while it still equals the
        // old platform's default.
        if (options_.destination == default_destination(old)) options_.destination = default_destination(platform);
    } catch (const std::exception& error) {
        show_message(WizardMessage::Kind::error, window_title, message_text(error.what()));
    }
}

// An open message is modal: its own buttons answer it and every other control is ignored. Without
// a message, disabled or absent controls do nothing.
void Wizard::activate(ControlId id) {
    if (id == ControlId::none || closed_) return;
    if (message_) {
        if (is_message_button(id)) answer(id);
        return;
    }
    if (!enabled(id)) return;
    switch (id) {
        case ControlId::primary:
            advance();
            break;
        case ControlId::back:
            back();
            break;
        case ControlId::cancel:
            cancel();
            break;
        case ControlId::browse_disc:
            // The request waits here until take_browse_request() collects it. The dialog opens at
            // the typed path, or without a start when the text is no valid path.
            browse_request_ = BrowseRequest{id,
                                            u"Select your Tessavon ISO",
                                            false,
                                            {{u"ISO disc image (*.iso)", u"*.iso"}, {u"All files", u"*.*"}},
                                            {},
                                            {}};
            try {
                browse_request_->start = utf16_to_path(disc_text_);
            } catch (const std::exception&) {
            }
            break;
        case ControlId::browse_folder: {
            BrowseRequest request{id, u"Choose the Tessavon installation folder", true, {}, {}, {}};
            try {
                const fs::path current = utf16_to_path(destination_text_);
                std::error_code error;
                const fs::file_status status = fs::status(current, error);
                // A folder that does not exist can set the error as well and is no problem: the
                // request then has no start. Other failures, such as a parent that may not be
                // read, go into start_error.
                if (error && status.type() != fs::file_type::not_found) {
                    throw fs::filesystem_error("status", current, error);
                }
                if (fs::is_directory(status)) request.start = current;
            } catch (const std::exception& error) {
                request.start_error = error.what();
            }
            browse_request_ = std::move(request);
            break;
        }
        case ControlId::windows_card:
            choose_platform(Platform::windows);
            break;
        case ControlId::steamdeck_card:
            choose_platform(Platform::steamdeck);
            break;
        case ControlId::start_menu_card:
        case ControlId::desktop_card:
        case ControlId::steam_card:
        case ControlId::menu_card:
            // The tick lives in card_checked_ and reaches options_ when copy_inputs() runs on
            // leaving the page.
            for (auto& [card, on] : card_checked_) {
                if (card == id) on = !on;
            }
            break;
        case ControlId::launch_card:
            launch_checked_ = !launch_checked_;
            break;
        default:
            break;
    }
    // Next, Back and Cancel are left out because they may have built another page or opened a
    // message, and build_page() has then already chosen the focus.
    if (id != ControlId::primary && id != ControlId::back && id != ControlId::cancel && has_control(id)) {
        focus_ = id;
    }
}

void Wizard::set_edit_text(ControlId edit, std::u16string text) {
    // The thread is checking the folder that was in the box, so the text must not change until it
    // is done.
    if (checking_) return;
    // A pasted text of 40000 units keeps its first 32767.
    if (text.size() > max_edit_length) text.resize(max_edit_length);
    if (edit == ControlId::disc_edit && has_control(edit)) {
        disc_text_ = std::move(text);
        disc_found_ = names_regular_file(disc_text_);
    } else if (edit == ControlId::destination_edit && has_control(edit)) {
        destination_text_ = std::move(text);
        measure_free_space();
    }
}

// Empties the slot as it hands the request over, so the same request cannot be taken twice.
std::optional<BrowseRequest> Wizard::take_browse_request() { return std::exchange(browse_request_, std::nullopt); }

void Wizard::browse_result(ControlId browse, const fs::path& chosen) {
    // A result is dropped when the page with its edit box is no longer shown. Raising the revision
    // tells this text apart from typing.
    if (browse == ControlId::browse_disc && has_control(ControlId::disc_edit)) {
        set_edit_text(ControlId::disc_edit, path_text(chosen));
        ++edit_revision_;
    } else if (browse == ControlId::browse_folder && has_control(ControlId::destination_edit)) {
        set_edit_text(ControlId::destination_edit, path_text(chosen));
        ++edit_revision_;
    }
}

void Wizard::report_error(std::string_view utf8_message) {
    show_message(WizardMessage::Kind::error, window_title, message_text(utf8_message));
}

// Replaces a message that is already open. The message has a focus of its own, so the page's focus
// is still there when it closes. Clearing pressed_ keeps a press begun on the page from turning
// into a click after the message appears.
void Wizard::show_message(WizardMessage::Kind kind, std::u16string caption, std::u16string text) {
    message_ = WizardMessage{kind, std::move(caption), std::move(text)};
    message_focus_ = kind == WizardMessage::Kind::question ? ControlId::message_yes : ControlId::message_ok;
    pressed_ = ControlId::none;
}

void Wizard::answer(ControlId button) {
    if (!message_) return;
    // The kind is read before reset() destroys the message. The page is tested again because the
    // installation may have ended in the meantime.
    const bool question = message_->kind == WizardMessage::Kind::question;
    message_.reset();
    pressed_ = ControlId::none;
    // A Yes counts even when the final phase began while the question was shown: the installation then ends
    // as it would have, but nobody is told that it will stop when it will not.
    if (question && button == ControlId::message_yes && page_ == page_installing && !finished_) confirm_cancel();
}

void Wizard::request_cancel() {
    // Unlike a confirmed Yes, this respects the lock of the final phase; the interrupt comes
    // through here.
    if (page_ != page_installing || finished_ || cancel_locked_) return;
    confirm_cancel();
}

void Wizard::confirm_cancel() {
    // The worker sees this flag through its report. From now on handle() leaves the status line
    // alone, so progress texts do not overwrite the one set here.
    cancel_requested_ = true;
    status_line_ = uninstalling_ ? u"Stopping the uninstall..." : u"Cancelling installation...";
}

// ---- Free space -------------------------------------------------------------------------------------------

void Wizard::measure_free_space() {
    // Cleared first, so that each early return below leaves the space as unknown and not as the
    // figure of the previous folder.
    free_space_known_ = false;
    fs::path folder;
    try {
        folder = utf16_to_path(destination_text_);
    } catch (const std::exception&) {
        return;
    }
    std::error_code error;
    // Climbs to the nearest folder that exists, since the destination is often still to be made:
    // /home/me/games/new is measured at /home/me when games is missing. A root is its own parent,
    // which ends the loop.
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = std::move(parent);
    }
    // A relative path such as "games" climbs to an empty one and stops here, and so does a
    // relative path that exists.
    if (folder.empty() || !folder.is_absolute() || !folder.has_root_directory()) return;
    const std::optional<std::uint64_t> bytes =
        services_.available_bytes ? services_.available_bytes(folder) : std::nullopt;
    if (!bytes) return;
    free_space_known_ = true;
    // Exactly the required amount is enough.
    free_space_enough_ = *bytes >= required_free_bytes;
    const fs::path volume = services_.volume_root ? services_.volume_root(folder) : folder.root_path();
    free_space_text_ = gb_text(*bytes) + u" on " + path_text(volume);
    if (!free_space_enough_) free_space_text_ += u" - not enough";
}

// ---- The folder's check -----------------------------------------------------------------------------------

// Reading a whole installation takes seconds, so it runs on the installation's thread and events while the page
// waits; its end decides which review follows.
void Wizard::start_check() {
    // Shows the path as validation returned it, which may differ from what was typed.
    destination_text_ = path_text(options_.destination);
    ++edit_revision_;
    // Set before the thread starts, because handle() uses it to tell the check's events from an
    // installation's.
    checking_ = true;
    check_progress_ = 0;
    focus_ = ControlId::cancel;
    hover_ = ControlId::none;
    pressed_ = ControlId::none;
    try {
        // The folder and platform are captured as copies, so the check does not depend on options_
        // while the window goes on running.
        worker_ = std::thread([this, folder = options_.destination, platform = options_.platform] {
            const Report report = posting_report();
            CheckOutcome outcome;
            try {
                outcome.check = services_.check_installation(folder, platform, report);
            } catch (const std::exception& error) {
                outcome.failed = true;
                outcome.error_text = message_text(error.what());
            }
            // Stored before the event is posted: the main thread reads it after that event and the
            // join.
            check_outcome_ = std::move(outcome);
            events_.post(InstallEvent{InstallEvent::Kind::completed, 0, {}});
        });
    } catch (...) {
        // When the thread cannot start, the page becomes usable again and advance() shows the
        // error it catches.
        checking_ = false;
        focus_first();
        throw;
    }
}

void Wizard::finish_check() {
    // Joined before the outcome is read, and also because assigning a new thread to a worker_ that
    // is still joinable would end the program.
    if (worker_.joinable()) worker_.join();
    checking_ = false;
    CheckOutcome outcome = std::move(check_outcome_);
    if (closed_) return;
    if (outcome.failed) {
        focus_first();
        show_message(WizardMessage::Kind::error, window_title, std::move(outcome.error_text));
        return;
    }
    // An installation with damage turns the rest of the run into a repair. No installation, or an
    // intact one, goes on to the ordinary review.
    if (outcome.check.installed && !outcome.check.intact()) {
        options_.repair = true;
        found_ = std::move(outcome.check);
    }
    // Makes the step that advance() left undone when it started the check.
    ++page_;
    build_page();
}

// ---- The installation -------------------------------------------------------------------------------------

void Wizard::start_installation() {
    // The list holds pointers to members: each names an option this edition must not pass on,
    // whatever was set before.
    for (bool InstallOptions::*option : edition().cleared) options_.*option = false;
    page_ = page_installing;
    start_time_ = services_.now();
    status_line_ = uninstalling_ ? uninstall_pages().removing_status : u"Checking your disc...";
    build_page();
    try {
        // run_installation() reads options_ from the worker. Nothing writes to it meanwhile,
        // because the installing page has none of the controls that change it and Next and Back do
        // nothing there.
        worker_ = std::thread([this] { run_installation(); });
    } catch (...) {
        // A thread that could not start puts the player back on the review page, and the exception
        // goes on to advance() for its message.
        page_ = page_review;
        start_time_.reset();
        build_page();
        throw;
    }
}

// The callback runs on the worker, so it only posts an event; the wizard's fields change later,
// when the main thread handles it. The report points into this object, which the destructor keeps
// alive until the worker has ended.
Report Wizard::posting_report() {
    Report report;
    report.cancel = &cancel_requested_;
    report.callback = [this](const std::u16string& text, int value) {
        events_.post(InstallEvent{InstallEvent::Kind::progress, value, text});
    };
    return report;
}

void Wizard::run_installation() {
    const Report report = posting_report();
    Outcome outcome;
    try {
        outcome.result = uninstalling_ ? services_.uninstall(options_.destination, report)
                                       : services_.install(options_, report);
        // Reached only when the service returned without throwing. A cancelled run that throws
        // therefore counts as not succeeded, and cancel_requested_ tells the two apart.
        outcome.succeeded = true;
    } catch (const std::exception& error) {
        outcome.error_text = message_text(error.what());
    }
    // Stored before the completed event, which is the sign that the outcome can be collected.
    outcome_ = std::move(outcome);
    events_.post(InstallEvent{InstallEvent::Kind::completed, 0, {}});
}

// The interrupt comes first, so a cancel is already requested when the waiting progress events are
// handled. True means that something happened which may need a new frame.
bool Wizard::handle_install_events() {
    const bool interrupted = handle_interrupt();
    std::deque<InstallEvent> events = events_.take_all();
    for (const InstallEvent& event : events) handle(event);
    return interrupted || !events.empty();
}

bool Wizard::handle_interrupt() {
    // The flag stays set once it is raised, so interrupt_handled_ makes the wizard act on it a
    // single time.
    if (interrupt_handled_ || services_.interrupted == nullptr || !services_.interrupted->load()) return false;
    interrupt_handled_ = true;
    if (page_ != page_installing || finished_) {
        closed_ = true;
        return true;
    }
    // Nobody is left to answer a question: cancel as a confirmed Cancel does (unless the end is too near).
    if (message_ && message_->kind == WizardMessage::Kind::question) message_.reset();
    // Does nothing in the final phase; the installation then runs to its end, and
    // close_when_finished_ closes the window either way. An uninstall can be stopped here,
    // although its Cancel button is disabled.
    request_cancel();
    close_when_finished_ = true;
    return true;
}

void Wizard::handle(const InstallEvent& event) {
    if (checking_) {
        if (event.kind == InstallEvent::Kind::completed) {
            finish_check();
        } else {
            // Progress does not go backwards: a 35 that follows a 40 leaves 40.
            check_progress_ = std::max(check_progress_, event.value);
        }
        return;
    }
    // Events still in the queue after the completed one are ignored.
    if (finished_) return;
    if (event.kind == InstallEvent::Kind::completed) {
        finish_installation();
        return;
    }
    progress_ = std::max(progress_, event.value);
    if (!cancel_requested_) status_line_ = status_message(event.text);
    // At 96 Cancel still works; from 97 on it is locked, and the lock stays.
    if (event.value > 96) cancel_locked_ = true;
}

void Wizard::finish_installation() {
    // Until the join the worker may still be running, so outcome_ is read after it.
    if (worker_.joinable()) worker_.join();
    // Set before build_page(), since focus_first() and has_control() give other answers once the
    // work is finished.
    finished_ = true;
    succeeded_ = outcome_.succeeded;
    result_ = std::move(outcome_.result);
    error_text_ = std::move(outcome_.error_text);
    if (succeeded_) {
        progress_ = 100;
        if (edition().summary_of_made && !uninstalling_) {
            made_shortcuts_ = recorded_shortcuts(result_, options_.destination);
            steam_running_ = services_.steam_running && services_.steam_running();
        }
        if (result_.is_object() && result_.contains("warnings")) {
            const Json& warnings = result_["warnings"];
            // The first warning alone is shown; an empty list or a value of another type leaves no
            // warning.
            if (warnings.is_array() && !warnings.empty() && warnings[0].is_string()) {
                warning_text_ = message_text(warnings[0].get<std::string>());
            }
        }
    }
    // A question still open about cancelling has nothing left to cancel.
    if (message_ && message_->kind == WizardMessage::Kind::question) message_.reset();
    // Built again on the same page_, which with finished_ set has the closing texts, the launch
    // card and the focus on the primary button.
    build_page();
    if (close_when_finished_) closed_ = true;
}

void Wizard::set_wake(std::function<void()> wake) { events_.set_wake(std::move(wake)); }

void Wizard::set_event_forward(std::function<void(InstallEvent)> forward) { events_.set_forward(std::move(forward)); }

// Takes one event handed over directly, where handle_install_events() empties the queue. Both look
// at the interrupt first.
void Wizard::handle_install_event(const InstallEvent& event) {
    handle_interrupt();
    handle(event);
}

bool Wizard::wait_for_install_event(std::chrono::milliseconds timeout) { return events_.wait_for(timeout); }

// While this is true the window must repaint regularly, because the elapsed time moves on without
// any event.
bool Wizard::timer_running() const { return page_ == page_installing && !finished_; }

// ---- State ------------------------------------------------------------------------------------------------

int Wizard::exit_code() const { return finished_ && !succeeded_ ? 1 : 0; }

// Tells whether the control belongs to what is shown now, not whether it can be used: the three
// buttons at the bottom are present on each page, and enabled() decides about them.
bool Wizard::has_control(ControlId id) const {
    switch (id) {
        case ControlId::primary:
        case ControlId::back:
        case ControlId::cancel:
            return true;
        case ControlId::windows_card:
        case ControlId::steamdeck_card:
            return page_ == page_version;
        case ControlId::disc_edit:
        case ControlId::browse_disc:
            return page_ == page_disc;
        case ControlId::destination_edit:
        case ControlId::browse_folder:
            return page_ == page_location;
        case ControlId::start_menu_card:
        case ControlId::desktop_card:
        case ControlId::steam_card:
        case ControlId::menu_card:
            // Cards differ between editions, so one that the current edition lacks is absent here
            // even on the location page.
            return page_ == page_location && !finished_ && option_card(id) != nullptr;
        case ControlId::launch_card:
            return finished_ && succeeded_ && !uninstalling_ && edition().launch_program != nullptr &&
                   static_cast<bool>(services_.launch_game);
        case ControlId::message_ok:
            return message_ && message_->kind == WizardMessage::Kind::error;
        case ControlId::message_yes:
        case ControlId::message_no:
            return message_ && message_->kind == WizardMessage::Kind::question;
        default:
            return false;
    }
}

// During the folder's check just Cancel and the buttons of a message stay usable; the rest waits
// for finish_check().
bool Wizard::enabled(ControlId id) const {
    if (!has_control(id)) return false;
    if (checking_ && id != ControlId::cancel && !is_message_button(id)) return false;
    switch (id) {
        case ControlId::primary:
            return page_ <= page_review || finished_;
        case ControlId::back:
            return !uninstalling_ && page_ >= page_disc && page_ <= page_review;
        case ControlId::cancel:
            // On the installing page Cancel goes off for an uninstall, after a cancel was asked
            // for, and once the final phase has begun.
            return !finished_ &&
                   !(page_ == page_installing && (uninstalling_ || cancel_requested_ || cancel_locked_));
        case ControlId::start_menu_card:
        case ControlId::desktop_card:
        case ControlId::steam_card:
        case ControlId::menu_card:
            // The dereference relies on the has_control() test above, which is false for a card
            // the edition lacks.
            return usable(*option_card(id));
        default:
            return true;
    }
}

bool Wizard::checked(ControlId id) const {
    switch (id) {
        case ControlId::windows_card:
            return options_.platform == Platform::windows;
        case ControlId::steamdeck_card:
            return options_.platform == Platform::steamdeck;
        case ControlId::start_menu_card:
        case ControlId::desktop_card:
        case ControlId::steam_card:
        case ControlId::menu_card:
            // Reads the page's own ticks, because options_ does not have them until the page is
            // left.
            for (const auto& [card, on] : card_checked_) {
                if (card == id) return on;
            }
            return false;
        case ControlId::launch_card:
            return launch_checked_;
        default:
            return false;
    }
}

std::u16string Wizard::edit_text(ControlId edit) const {
    if (edit == ControlId::disc_edit) return disc_text_;
    if (edit == ControlId::destination_edit) return destination_text_;
    return {};
}

// Uninstall texts come before repair texts, and those before the edition's. A repair counts from
// the review page on, so the pages before it keep their usual titles.
std::u16string Wizard::title() const {
    if (uninstalling_) {
        const UninstallPages& pages = uninstall_pages();
        if (!finished_) return page_ == page_review ? pages.confirm_title : pages.removing_title;
        if (succeeded_) return pages.done_title;
        return cancel_requested_ ? pages.stopped_title : pages.failed_title;
    }
    if (repairing() && page_ >= page_review) {
        const RepairPages& repair = repair_pages();
        if (!finished_) return page_ == page_review ? repair.review_title : repair.installing_title;
        if (succeeded_) return repair.done_title;
        return cancel_requested_ ? repair.cancelled_title : repair.failed_title;
    }
    const EditionPages& pages = edition();
    if (finished_) {
        if (succeeded_) return pages.done_title;
        return cancel_requested_ ? u"Installation cancelled" : u"Installation failed";
    }
    switch (page_) {
        case page_version:
            return u"Choose a version";
        case page_disc:
            return u"Game disc";
        case page_location:
            return pages.location_title;
        case page_review:
            return pages.review_title;
        default:
            return pages.installing_title;
    }
}

std::u16string Wizard::subtitle() const {
    if (uninstalling_) {
        const UninstallPages& pages = uninstall_pages();
        if (!finished_) return page_ == page_review ? pages.confirm_subtitle : u"";
        if (succeeded_) return pages.done_subtitle;
        return cancel_requested_ ? pages.stopped_subtitle : pages.failed_subtitle;
    }
    // A cancelled repair is left out and falls through to the general line about running setup
    // again, though title() has a repair title for it.
    if (repairing() && page_ >= page_review && !(finished_ && cancel_requested_)) {
        const RepairPages& repair = repair_pages();
        if (!finished_) return page_ == page_review ? repair.review_subtitle : u"";
        return succeeded_ ? repair.done_subtitle : repair.failed_subtitle;
    }
    const EditionPages& pages = edition();
    if (finished_) {
        if (succeeded_) return pages.done_subtitle;
        return cancel_requested_ ? u"You can run setup again at any time." : u"Tessavon was not installed.";
    }
    switch (page_) {
        case page_version:
            return host_pages(services_.host).version_subtitle;
        case page_disc:
            return u"Choose your original Tessavon disc image.";
        case page_location:
            return pages.location_subtitle;
        case page_review:
            return u"Check the summary below, then continue.";
        default:
            return {};
    }
}

std::u16string Wizard::primary_caption() const {
    if (finished_) return succeeded_ ? u"Finish" : u"Close";
    if (page_ == page_review) {
        if (uninstalling_) return uninstall_pages().uninstall_caption;
        return repairing() ? repair_pages().repair_caption : edition().install_caption;
    }
    return u"Next";
}

std::u16string Wizard::shortcuts_text() const {
    std::vector<const OptionCard*> chosen;
    // After a success the summary lists what was really made, where the edition asks for that;
    // before it, the options that are on.
    if (finished_ && succeeded_ && edition().summary_of_made) {
        chosen = made_cards();
    } else {
        for (const OptionCard& card : edition().cards) {
            if (options_.*card.option) chosen.push_back(&card);
        }
    }
    return shortcut_summary(edition(), chosen);
}

namespace {

// A missing key, a value that is no array and entries that are not strings all give fewer strings,
// not an error.
std::vector<std::string> result_strings(const Json& result, const char* key) {
    std::vector<std::string> found;
    if (result.is_object() && result.contains(key) && result[key].is_array()) {
        for (const Json& entry : result[key]) {
            if (entry.is_string()) found.push_back(entry.get<std::string>());
        }
    }
    return found;
}

}  // namespace

std::u16string Wizard::stayed_text() const {
    return file_list_text(result_strings(result_, "stayed"), uninstall_pages().nothing_stayed);
}

std::u16string Wizard::repaired_text() const {
    const std::vector<std::string> moved = result_strings(result_, "repaired");
    // Without moved files or a folder to name, the row says that there were none.
    if (moved.empty() || !result_.contains("repair_folder") || !result_["repair_folder"].is_string()) {
        return repair_pages().no_files;
    }
    // The folder's own name: the row above names the installation folder it is in.
    const std::string folder = result_["repair_folder"].get<std::string>();
    // For "/games/x/kept" the last slash is at 8, so the name starts at 9: "kept". With no
    // separator find_last_of() gives npos, and npos + 1 wraps to 0, which keeps the whole text.
    const std::string name = folder.substr(folder.find_last_of("/\\") + 1);
    const std::string count = std::to_string(moved.size()) + (moved.size() == 1 ? " file" : " files");
    return message_text(count) + repair_pages().moved_to + message_text(name);
}

std::vector<const OptionCard*> Wizard::made_cards() const {
    std::vector<const OptionCard*> made;
    for (const OptionCard& card : edition().cards) {
        const std::string ending = utf16_to_utf8(card.made_as);
        // Every path ends with an empty text, so a card without an ending would otherwise count as
        // made.
        if (ending.empty()) continue;
        for (const std::string& path : made_shortcuts_) {
            if (path.ends_with(ending)) {
                made.push_back(&card);
                // One matching path is enough; a second must not list the card twice.
                break;
            }
        }
    }
    return made;
}

std::vector<StepState> Wizard::step_states() const {
    std::vector<StepState> states;
    // An uninstall has two steps: the confirmation and the removal.
    const int steps = uninstalling_ ? 2 : step_count;
    const int current = uninstalling_ ? (page_ == page_review ? 0 : 1) : page_;
    for (int step = 0; step < steps; ++step) {
        // Success marks all steps complete. Otherwise the steps before the current one are
        // complete and the current one shows how it ended: an uninstall that fails gives complete,
        // failed, and one still at its confirmation gives current, later.
        if (step < current || (finished_ && succeeded_)) {
            states.push_back(StepState::complete);
        } else if (step == current) {
            if (finished_) {
                states.push_back(cancel_requested_ ? StepState::cancelled : StepState::failed);
            } else {
                states.push_back(StepState::current);
            }
        } else {
            states.push_back(StepState::later);
        }
    }
    return states;
}

std::u16string Wizard::footer_text() const {
    if (finished_) {
        if (succeeded_) return u"All steps complete";
        return uninstalling_ ? uninstall_pages().stopped_footer : u"Installation stopped";
    }
    const std::size_t steps = step_states().size();
    const int current = uninstalling_ ? (page_ == page_review ? 0 : 1) : page_;
    // Steps count from 0 inside and from 1 on screen, so the confirmation of an uninstall reads
    // "Step 1 of 2".
    const std::string text = "Step " + std::to_string(current + 1) + " of " + std::to_string(steps);
    // Widening char by char is enough because the text is plain ASCII.
    return std::u16string(text.begin(), text.end());
}

std::u16string Wizard::elapsed_text() const {
    if (!start_time_) return format_elapsed(0);
    if (succeeded_) {
        // After a success the time comes from the result, so it stands still while the page is
        // open; a result without a number shows zero.
        const Json* seconds = result_.is_object() && result_.contains("seconds") ? &result_["seconds"] : nullptr;
        return format_elapsed(seconds != nullptr && seconds->is_number() ? seconds->get<double>() : 0.0);
    }
    return format_elapsed(std::chrono::duration<double>(services_.now() - *start_time_).count());
}

// ---- Focus and pointer ------------------------------------------------------------------------------------

bool Wizard::focusable(ControlId id) const {
    // With a message open the focus can rest on its buttons alone, and without one on anything but
    // them.
    if (message_) return is_message_button(id) && has_control(id);
    return enabled(id) && !is_message_button(id);
}

void Wizard::set_focus(ControlId id) {
    if (focusable(id)) {
        // Writes the message's focus or the page's, whichever is active; a control that cannot
        // take the focus leaves both unchanged.
        if (message_) {
            message_focus_ = id;
        } else {
            focus_ = id;
        }
    }
}

void Wizard::set_focus_visible(bool visible) { focus_visible_ = visible; }

// Next and previous follow the order of control_areas() and wrap round; the four directions
// compare the centres of the controls. Using a key or gamepad also makes the focus visible again.
void Wizard::navigate(Navigation direction) {
    focus_visible_ = true;
    std::vector<ControlArea> areas = control_areas();
    std::erase_if(areas, [this](const ControlArea& area) { return !focusable(area.id); });
    if (areas.empty()) return;
    const ControlId current = message_ ? message_focus_ : focus_;
    auto here = std::find_if(areas.begin(), areas.end(), [current](const ControlArea& a) { return a.id == current; });
    // When the focused control is gone or disabled, any direction leads to the first one that can
    // take the focus.
    ControlId target = areas.front().id;
    if (here != areas.end()) {
        const std::size_t index = static_cast<std::size_t>(here - areas.begin());
        if (direction == Navigation::next) {
            target = areas[(index + 1) % areas.size()].id;
        } else if (direction == Navigation::previous) {
            // The size is added before 1 is taken off, since the index is unsigned: from 0 of 3
            // controls, (0 + 3 - 1) % 3 gives 2, the last.
            target = areas[(index + areas.size() - 1) % areas.size()].id;
        } else {
            // The nearest control whose centre lies in that direction, straight lines preferred.
            const int cx = here->rect.x + here->rect.width / 2;
            const int cy = here->rect.y + here->rect.height / 2;
            long best = -1;
            // With nothing in that direction the focus stays where it is.
            target = current;
            for (const ControlArea& area : areas) {
                const int dx = area.rect.x + area.rect.width / 2 - cx;
                const int dy = area.rect.y + area.rect.height / 2 - cy;
                int along = 0;
                int across = 0;
                switch (direction) {
                    case Navigation::up:
                        along = -dy, across = dx;
                        break;
                    case Navigation::down:
                        along = dy, across = dx;
                        break;
                    case Navigation::left:
                        along = -dx, across = dy;
                        break;
                    default:
                        along = dx, across = dy;
                        break;
                }
                // Drops what lies behind or level with the centre, which includes the current
                // control itself at 0.
                if (along <= 0) continue;
                // Sideways moves stay on the same line: nothing there, no move.
                const bool sideways = direction == Navigation::left || direction == Navigation::right;
                if (sideways && (area.rect.y >= here->rect.bottom() || area.rect.bottom() <= here->rect.y)) continue;
                // Distance to the side counts double. Going down, a control 100 below and straight
                // in line scores 100, and one 60 below but 30 to the side scores 120, so the first
                // wins. On equal scores the earlier control is kept.
                const long score = along + 2L * std::abs(across);
                if (best < 0 || score < best) best = score, target = area.id;
            }
        }
    }
    set_focus(target);
}

void Wizard::press(DialogKey key) {
    focus_visible_ = true;
    const ControlId focused = message_ ? message_focus_ : focus_;
    // What a key does depends on the kind of the focused control. The primary action goes to the
    // page's main button, or, with a message open, to the message's focused button.
    switch (key_action(key, kind_of(focused))) {
        case KeyAction::primary:
            activate(message_ ? message_focus_ : ControlId::primary);
            break;
        case KeyAction::focused:
            activate(focused);
            break;
        case KeyAction::none:
            break;
    }
}

void Wizard::activate_focused() { press(DialogKey::space); }

std::optional<ControlKind> Wizard::kind_of(ControlId id) const {
    // A control that is not among the areas has no kind, and key_action() gets an empty value for
    // it.
    for (const ControlArea& area : control_areas()) {
        if (area.id == id) return area.kind;
    }
    return std::nullopt;
}

void Wizard::escape() {
    if (message_) {
        // Escape gives the answer that changes nothing: No to a question, OK to an error.
        answer(message_->kind == WizardMessage::Kind::question ? ControlId::message_no : ControlId::message_ok);
        return;
    }
    cancel();
}

// Disabled controls are not hit, so they neither light up nor take a click.
ControlId Wizard::control_at(int x, int y) const {
    for (const ControlArea& area : control_areas()) {
        if (area.enabled && area.rect.contains(x, y)) return area.id;
    }
    return ControlId::none;
}

void Wizard::pointer_move(int x, int y) { hover_ = control_at(x, y); }

// Using the pointer hides the focus mark. An edit box takes the focus on the press, while other
// controls wait for the release.
void Wizard::pointer_down(int x, int y) {
    focus_visible_ = false;
    pressed_ = control_at(x, y);
    hover_ = pressed_;
    if (pressed_ == ControlId::disc_edit || pressed_ == ControlId::destination_edit) set_focus(pressed_);
}

void Wizard::pointer_up(int x, int y) {
    const ControlId released = control_at(x, y);
    // The press is forgotten whatever the release hits. A click counts when both are on the same
    // control, so moving off before letting go calls it off.
    const ControlId pressed = std::exchange(pressed_, ControlId::none);
    if (released != ControlId::none && released == pressed) {
        if (message_ || (released != ControlId::disc_edit && released != ControlId::destination_edit)) {
            set_focus(released);
            activate(released);
        }
    }
}

void Wizard::pointer_leave() {
    hover_ = ControlId::none;
}

void Wizard::set_text_measure(TextMeasure measure) { measure_ = std::move(measure); }

ControlState Wizard::state_of(ControlId id) const {
    ControlState state;
    state.enabled = enabled(id);
    const bool reachable = !message_ || is_message_button(id);
    state.hovered = reachable && state.enabled && hover_ == id;
    // Looks pressed only while the pointer is over it: dragging off shows it released, and
    // dragging back shows it pressed again.
    state.pressed = reachable && state.enabled && pressed_ == id && hover_ == id;
    const ControlId focused = message_ ? message_focus_ : focus_;
    // Beneath a message nothing on the page shows as focused, and after a click the mark stays
    // hidden until a key or button is used.
    state.focused = reachable && focus_visible_ && state.enabled && focused == id;
    return state;
}

}  // namespace tessavon::setup
