// What each version's pages say and offer on the system setup runs on: on Windows the portable Steam Deck
// folder and the Windows installation; on Linux the game installed on this device, or a folder for a Windows PC.
// Views never look at the host: they show what the wizard's scene holds.
#pragma once

#include <vector>

#include "core/install_options.h"
#include "wizard/paint.h"

namespace tessavon::setup {

// The name "linux" is a predefined macro in GNU modes of the compilers, hence "linux_os".
enum class Host { windows, linux_os };

#ifdef _WIN32
inline constexpr Host this_host = Host::windows;
#else
inline constexpr Host this_host = Host::linux_os;
#endif

// A check card of the location page and the option it fills.
struct OptionCard {
    enum class Needs { nothing, steam };
    enum class Proposal { from_options, checked };  // checked: proposed whenever the card can be used

    ControlId id = ControlId::none;
    const char16_t* title = u"";
    const char16_t* description = u"";
    bool InstallOptions::*option = nullptr;
    Needs needs = Needs::nothing;
    const char16_t* unavailable = nullptr;  // the description while what the card needs is missing (disabled)
    Proposal proposal = Proposal::from_options;
    const char16_t* summary_alone = u"";   // "Start menu"
    const char16_t* summary_joined = u"";  // "desktop", as in "Start menu and desktop"
    // How the installation's "shortcuts" list names what this card made (the end of a path); empty: not read.
    const char16_t* made_as = u"";
    const char16_t* made_note = nullptr;  // shown on the end page when it was made and what it needs is running
};

struct EditionPages {
    const char16_t* card_title = u"";  // the version card of page 0
    const char16_t* card_description = u"";
    const char16_t* location_title = u"";
    const char16_t* location_subtitle = u"";
    const char16_t* options_caption = u"";  // above the check cards or the note
    std::vector<OptionCard> cards;          // none: the note instead
    const char16_t* location_note = u"";
    const char16_t* review_title = u"";
    const char16_t* install_caption = u"";  // the primary button of the review page
    const char16_t* platform_text = u"";
    const char16_t* no_shortcuts = u"";  // the shortcut summary of a version without cards
    const char16_t* installing_title = u"";
    const char16_t* done_title = u"";
    const char16_t* done_subtitle = u"";
    const char16_t* folder_label = u"";     // the end page's first row
    const char16_t* done_note = nullptr;    // below the rows, when there is no launch card
    const char16_t* launch_program = nullptr;  // started by "Launch Tessavon" from the folder; none: no card
    bool summary_of_made = false;  // the end page's shortcut row says what the installation made, not what was asked
    std::vector<bool InstallOptions::*> cleared;  // options this version never makes, cleared before installing
};

struct HostPages {
    const char16_t* version_subtitle = u"";
    EditionPages windows;
    EditionPages steamdeck;
    bool probe_destination = false;  // leaving the location page checks that setup can write the folder
};

// The two pages of an uninstall (setup started with --uninstall <folder>): what goes and what stays, then the result.
struct UninstallPages {
    const char16_t* confirm_title = u"";
    const char16_t* confirm_subtitle = u"";
    const char16_t* folder_label = u"";
    const char16_t* removed_label = u"";
    const char16_t* removed_text = u"";
    const char16_t* stays_label = u"";
    const char16_t* stays_text = u"";
    const char16_t* confirm_note = u"";
    const char16_t* uninstall_caption = u"";  // the primary button of the confirmation page
    const char16_t* removing_title = u"";
    const char16_t* removing_status = u"";  // the status line until the first progress text
    const char16_t* done_title = u"";
    const char16_t* done_subtitle = u"";
    const char16_t* removed_from_label = u"";
    const char16_t* files_label = u"";
    const char16_t* stayed_label = u"";
    const char16_t* nothing_stayed = u"";
    const char16_t* failed_title = u"";
    const char16_t* failed_subtitle = u"";
    const char16_t* stopped_title = u"";
    const char16_t* stopped_subtitle = u"";
    const char16_t* stopped_footer = u"";
    struct Step {
        const char16_t* title;
        const char16_t* description;
    };
    Step steps[2] = {};
};

// What changes when the chosen folder holds an installation of the chosen version whose files no longer match
// what setup installed: the check on leaving the location page, the repair's review, its progress and its end.
struct RepairPages {
    const char16_t* check_label = u"";    // the location page's row while the folder's installation is checked
    const char16_t* checking_text = u"";  // followed by the share read, as in "... 42%"
    const char16_t* review_title = u"";
    const char16_t* review_subtitle = u"";
    const char16_t* changed_label = u"";
    const char16_t* missing_label = u"";
    const char16_t* no_files = u"";  // a row without files
    const char16_t* review_note = u"";
    const char16_t* repair_caption = u"";  // the primary button of the review page
    const char16_t* installing_title = u"";
    const char16_t* done_title = u"";
    const char16_t* done_subtitle = u"";
    const char16_t* moved_to = u"";  // the end page's changed-files row: "2 files" + this + the repair folder's name
    const char16_t* failed_title = u"";
    const char16_t* failed_subtitle = u"";
    const char16_t* cancelled_title = u"";
};

const HostPages& host_pages(Host host);
const UninstallPages& uninstall_pages();
const RepairPages& repair_pages();
const EditionPages& edition_pages(Host host, Platform platform);

}  // namespace tessavon::setup
