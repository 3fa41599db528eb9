// The wizard's rule-made texts.
#include "wizard/wizard_texts.h"

#include <cmath>

#include "core/text.h"

namespace tessavon::setup {
namespace {

// Builds the display strings from file lists, status lines, seconds, byte counts, shortcut choices
// and paths, each function working from its arguments alone with no shared state. Numbers and
// fixed words pass through ascii, which widens byte by byte and so is right only for ASCII text.
// File names and paths instead have invalid bytes replaced before conversion to UTF-16. The
// shortcut_summary that takes options gathers the chosen cards and leaves the wording to the other
// overload.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::u16string file_list_text(const std::vector<std::string>& files, std::u16string_view none) {
    if (files.empty()) return std::u16string(none);
    std::string text = std::to_string(files.size()) + (files.size() == 1 ? " file: " : " files: ");
    for (std::size_t i = 0; i < files.size(); ++i) text += (i == 0 ? "" : ", ") + files[i];
    return utf8_to_utf16(replace_invalid_utf8(text));
}

std::u16string status_message(std::u16string_view text) {
    struct Short {
        std::u16string_view prefix;
        std::u16string_view shown;
    };
    static constexpr Short shorts[] = {
        {u"Install game resources:", u"Installing game graphics, music and voice recordings..."},
        {u"Preparing movie:", u"Preparing original movies and audio..."},
        {u"Prepared movie:", u"Preparing original movies and audio..."},
        {u"Validate the original", u"Checking your disc..."},
        {u"Prepare the installation folder", u"Preparing the installation folder..."},
        {u"Verify the installed", u"Verifying the installed game..."},
        {u"Finish the verified installation", u"Finishing installation..."},
        {u"Remove Tessavon", u"Removing Tessavon..."},
        {u"Remove the shortcuts", u"Removing shortcuts and entries..."},
    };
    // No prefix here begins another, so at most one entry can match and the order is free.
    // Matching is case-sensitive, and whatever follows the prefix is dropped.
    for (const Short& entry : shorts) {
        if (text.starts_with(entry.prefix)) return std::u16string(entry.shown);
    }
    return std::u16string(text);
}

std::u16string format_elapsed(double seconds) {
    // NaN, infinity and negative values count as 0, and NaN and infinity must not reach the
    // integer cast. Minutes never roll over into hours: 3725 seconds gives "62m 05s".
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    const long long rest = whole % 60;
    return ascii(std::to_string(whole / 60) + "m " + (rest < 10 ? "0" : "") + std::to_string(rest) + "s");
}

std::u16string gb_text(std::uint64_t bytes) {
    constexpr std::uint64_t gib = std::uint64_t(1) << 30;
    const std::uint64_t whole = bytes / gib;
    std::string text = std::to_string(whole);
    // Below 100 whole units the multiplication by 10 cannot overflow. For 1610612736 bytes, bytes
    // * 10 / gib is 15, and 15 % 10 gives the decimal in "1.5 GB".
    if (whole < 100) text += "." + std::to_string(bytes * 10 / gib % 10);
    return ascii(text + " GB");
}

std::u16string shortcut_summary(const EditionPages& edition, const std::vector<const OptionCard*>& chosen) {
    if (edition.cards.empty()) return edition.no_shortcuts;
    if (chosen.empty()) return u"None";
    std::u16string text = chosen.front()->summary_alone;
    for (std::size_t i = 1; i < chosen.size(); ++i) {
        // Only the last card is joined with "and", so three cards read "A, B and C".
        text += i + 1 == chosen.size() ? u" and " : u", ";
        text += chosen[i]->summary_joined;
    }
    return text;
}

std::u16string shortcut_summary(const InstallOptions& options) {
    const EditionPages& edition = edition_pages(Host::windows, options.platform);
    std::vector<const OptionCard*> chosen;
    for (const OptionCard& card : edition.cards) {
        // The card holds a pointer to a bool member of InstallOptions, so a new card needs no
        // change here.
        if (options.*card.option) chosen.push_back(&card);
    }
    return shortcut_summary(edition, chosen);
}

std::u16string path_display_text(const std::filesystem::path& path) {
    return utf8_to_utf16(replace_invalid_utf8(path_in_message(path)));
}

int completed_phases(int progress) {
    // Upper bounds are inclusive: 74 still gives 1 and 75 gives 2. The result stops at 3, so the
    // last of the four phases is not counted as complete even at 100.
    if (progress <= 2) return 0;
    if (progress <= 74) return 1;
    if (progress <= 84) return 2;
    return 3;
}

}  // namespace tessavon::setup
