// The wizard's texts that follow a rule: short status texts, elapsed time, free space, shortcut summary, phases.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/install_options.h"
#include "wizard/edition_pages.h"

namespace tessavon::setup {

// The installation's status text as the user sees it: a short text for the known prefixes, else unchanged.
std::u16string status_message(std::u16string_view text);

// Whole seconds as minutes, "m ", two-digit seconds and "s": 125.9 reads "2m 05s".
std::u16string format_elapsed(double seconds);

// Bytes in GB: one truncated decimal below 100 GB ("6.0 GB"), none from 100 GB on ("150 GB").
std::u16string gb_text(std::uint64_t bytes);

// The shortcuts of a version by its cards, in the cards' order: "Start menu and desktop", "Start menu",
// "Desktop" or "None"; a version without cards has its own text ("None (portable folder)").
std::u16string shortcut_summary(const EditionPages& edition, const std::vector<const OptionCard*>& chosen);

// The same for the options of a version on a Windows host.
std::u16string shortcut_summary(const InstallOptions& options);

// The installing page's four phases and how many of them are complete at a progress value.
inline constexpr std::array<const char16_t*, 4> install_phases = {u"Check disc", u"Install game data",
                                                                  u"Prepare movies and audio", u"Verify and finish"};
int completed_phases(int progress);

// Files named in one row, in their order: "1 file: a" or "3 files: a, b, c" (UTF-8 names); `none` without any.
std::u16string file_list_text(const std::vector<std::string>& files, std::u16string_view none);

// A path as the wizard shows it: its UTF-8 text, with bytes that are not UTF-8 shown as U+FFFD.
std::u16string path_display_text(const std::filesystem::path& path);

}  // namespace tessavon::setup
