// The page tables of both hosts.
#include "wizard/edition_pages.h"

namespace tessavon::setup {
namespace {

using Needs = OptionCard::Needs;
using Proposal = OptionCard::Proposal;

const std::vector<OptionCard> windows_shortcut_cards = {
    {ControlId::start_menu_card, u"Start menu shortcut", u"Add Tessavon to the Start menu.",
     &InstallOptions::start_menu_shortcut, Needs::nothing, nullptr, Proposal::from_options, u"Start menu",
     u"Start menu", u"", nullptr},
    {ControlId::desktop_card, u"Desktop shortcut", u"Add Tessavon to the desktop.", &InstallOptions::desktop_shortcut,
     Needs::nothing, nullptr, Proposal::from_options, u"Desktop", u"desktop", u"", nullptr},
};

const std::vector<OptionCard> device_cards = {
    {ControlId::steam_card, u"Add to Steam", u"Show Tessavon in your Steam library and in Game Mode.",
     &InstallOptions::add_to_steam, Needs::steam, u"Steam was not found on this device.", Proposal::checked,
     u"Steam library", u"Steam library", u"shortcuts.vdf", u"Restart Steam to see Tessavon in your library."},
    {ControlId::menu_card, u"Applications menu entry", u"Start Tessavon from the desktop's menu.",
     &InstallOptions::menu_entry, Needs::nothing, nullptr, Proposal::checked, u"Applications menu",
     u"applications menu", u".desktop", nullptr},
};

const std::vector<bool InstallOptions::*> device_options = {&InstallOptions::add_to_steam,
                                                             &InstallOptions::menu_entry};
const std::vector<bool InstallOptions::*> every_shortcut = {
    &InstallOptions::start_menu_shortcut, &InstallOptions::desktop_shortcut, &InstallOptions::add_to_steam,
    &InstallOptions::menu_entry};

HostPages windows_host() {
    HostPages pages;
    pages.version_subtitle = u"Install on Windows or prepare a portable Steam Deck game.";

    EditionPages& windows = pages.windows;
    windows.card_title = u"Windows installation";
    windows.card_description = u"Install Tessavon for this Windows PC.";
    windows.location_title = u"Install location";
    windows.location_subtitle = u"Choose where Tessavon will be installed.";
    windows.options_caption = u"Shortcuts";
    windows.cards = windows_shortcut_cards;
    windows.review_title = u"Ready to install";
    windows.install_caption = u"Install";
    windows.platform_text = u"Windows";
    windows.installing_title = u"Installing Tessavon";
    windows.done_title = u"Installation complete";
    windows.done_subtitle = u"Tessavon was installed and verified.";
    windows.folder_label = u"Installed to";
    windows.launch_program = u"tessavon.exe";
    windows.cleared = device_options;

    EditionPages& deck = pages.steamdeck;
    deck.card_title = u"Steam Deck portable folder";
    deck.card_description =
        u"Create the complete native Linux game. Copy the folder to your Deck and add launch.sh to Steam.";
    deck.location_title = u"Portable folder location";
    deck.location_subtitle = u"Choose where the ready-to-copy folder will be created.";
    deck.options_caption = u"Portable output";
    deck.location_note = u"Copy the complete output folder to your Steam Deck after setup.\nWindows shortcuts are not created.";
    deck.review_title = u"Ready to create portable folder";
    deck.install_caption = u"Create folder";
    deck.platform_text = u"Linux / Steam Deck (portable)";
    deck.no_shortcuts = u"None (portable folder)";
    deck.installing_title = u"Preparing Steam Deck folder";
    deck.done_title = u"Portable folder ready";
    deck.done_subtitle = u"Copy the complete folder to your Steam Deck.";
    deck.folder_label = u"Portable folder";
    deck.done_note = u"On the Deck, open a terminal in that folder and run:\nsh ./launch.sh";
    deck.cleared = device_options;
    return pages;
}

HostPages linux_host() {
    HostPages pages;
    pages.version_subtitle = u"Install on this device or prepare a folder for a Windows PC.";
    pages.probe_destination = true;

    EditionPages& deck = pages.steamdeck;
    deck.card_title = u"Steam Deck and Linux";
    deck.card_description = u"Install the native Linux game on this device.";
    deck.location_title = u"Install location";
    deck.location_subtitle = u"Choose where Tessavon will be installed on this device.";
    deck.options_caption = u"Shortcuts";
    deck.cards = device_cards;
    deck.review_title = u"Ready to install";
    deck.install_caption = u"Install";
    deck.platform_text = u"Steam Deck and Linux (this device)";
    deck.installing_title = u"Installing Tessavon";
    deck.done_title = u"Tessavon is ready";
    deck.done_subtitle = u"Installed and verified on this device.";
    deck.folder_label = u"Installed to";
    deck.launch_program = u"launch.sh";
    deck.summary_of_made = true;
    deck.cleared = {&InstallOptions::start_menu_shortcut, &InstallOptions::desktop_shortcut};

    // Windows programs do not run here: the folder is made to be copied, and nothing points at it.
    EditionPages& windows = pages.windows;
    windows.card_title = u"Windows folder";
    windows.card_description = u"Create the Windows game in a folder to copy to a Windows PC.";
    windows.location_title = u"Windows folder location";
    windows.location_subtitle = u"Choose where the folder for your Windows PC will be created.";
    windows.options_caption = u"Windows output";
    windows.location_note = u"Copy the complete output folder to your Windows PC after setup.\nNo shortcuts are created on this device.";
    windows.review_title = u"Ready to create Windows folder";
    windows.install_caption = u"Create folder";
    windows.platform_text = u"Windows (folder to copy)";
    windows.no_shortcuts = u"None (not made on this device)";
    windows.installing_title = u"Preparing Windows folder";
    windows.done_title = u"Windows folder ready";
    windows.done_subtitle = u"Copy the complete folder to your Windows PC.";
    windows.folder_label = u"Windows folder";
    windows.done_note = u"On the PC, start tessavon.exe in that folder.";
    windows.cleared = every_shortcut;
    return pages;
}

}  // namespace

const HostPages& host_pages(Host host) {
    static const HostPages windows = windows_host();
    static const HostPages linux_os = linux_host();
    return host == Host::windows ? windows : linux_os;
}

const UninstallPages& uninstall_pages() {
    static const UninstallPages pages = [] {
        UninstallPages p;
        p.confirm_title = u"Uninstall Tessavon";
        p.confirm_subtitle = u"Check what is removed, then continue.";
        p.folder_label = u"Folder";
        p.removed_label = u"Removed";
        p.removed_text = u"The game's files, shortcuts, Steam and menu entries";
        p.stays_label = u"Stays";
        p.stays_text = u"Saves, settings, files you added or changed";
        p.confirm_note = u"Setup removes only the files it installed, each checked against what it wrote. Anything "
                         u"you added or changed stays in the folder, and you can install the game again later.";
        p.uninstall_caption = u"Uninstall";
        p.removing_title = u"Uninstalling Tessavon";
        p.removing_status = u"Removing Tessavon...";
        p.done_title = u"Tessavon is uninstalled";
        p.done_subtitle = u"Your saves and settings were kept.";
        p.removed_from_label = u"Removed from";
        p.files_label = u"Files removed";
        p.stayed_label = u"Stayed";
        p.nothing_stayed = u"Nothing";
        p.failed_title = u"Uninstall failed";
        p.failed_subtitle = u"Tessavon was not uninstalled.";
        p.stopped_title = u"Uninstall stopped";
        p.stopped_subtitle = u"Run the uninstall again to finish it.";
        p.stopped_footer = u"Uninstall stopped";
        p.steps[0] = {u"Confirm", u"What is removed"};
        p.steps[1] = {u"Uninstalling", u"Remove and finish"};
        return p;
    }();
    return pages;
}

const RepairPages& repair_pages() {
    static const RepairPages pages = [] {
        RepairPages p;
        p.check_label = u"Installed game";
        p.checking_text = u"Checking the installed files... ";
        p.review_title = u"Ready to repair";
        p.review_subtitle = u"Some files that setup installed in this folder were changed or are missing.";
        p.changed_label = u"Changed files";
        p.missing_label = u"Missing files";
        p.no_files = u"None";
        p.review_note =
            u"Setup moves the files you changed into a setup-repair folder inside this folder, then "
            u"installs every changed or missing file again. Saves, settings and your other files are "
            u"not touched, and you can cancel until the final step.";
        p.repair_caption = u"Repair";
        p.installing_title = u"Repairing Tessavon";
        p.done_title = u"Repair complete";
        p.done_subtitle = u"Tessavon was repaired and verified.";
        p.moved_to = u" moved to ";
        p.failed_title = u"Repair failed";
        p.failed_subtitle = u"Your installation was left as it was.";
        p.cancelled_title = u"Repair cancelled";
        return p;
    }();
    return pages;
}

const EditionPages& edition_pages(Host host, Platform platform) {
    const HostPages& pages = host_pages(host);
    return platform == Platform::steamdeck ? pages.steamdeck : pages.windows;
}

}  // namespace tessavon::setup
