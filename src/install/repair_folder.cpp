// The repair folder: changed owned files moved aside, through the transaction, before they are replaced.
#include "install/repair_folder.h"

#include <cstdio>
#include <system_error>

#include "core/error.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

// The time is UTC, cut down to the whole second: 2024-03-05 07:08:09.9 gives
// "setup-repair-20240305T070809Z".
std::string repair_folder_name(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const sys_seconds seconds = floor<std::chrono::seconds>(time);
    const sys_days day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return std::string("setup-repair-") + text;
}

RepairFolder::RepairFolder(const fs::path& installation_folder, std::chrono::system_clock::time_point time)
    : installation_folder_(installation_folder), name_(repair_folder_name(time)) {}

void RepairFolder::keep(InstallTransaction& transaction, const fs::path& target) {
    const fs::path relative = target.lexically_relative(installation_folder_);
    // The comparison is by text alone, without touching the disk: an empty result means no
    // relative path exists, and a leading ".." means the target lies elsewhere.
    require(!relative.empty() && *relative.begin() != "..", "Cannot keep a file outside the installation folder");
    // Chosen at the first kept file and reused afterwards, so one run fills one folder; it stays
    // empty when nothing is kept, which describe() relies on.
    if (folder_.empty()) {
        // A folder left by an earlier repair in the same second is the player's now; this run takes another name.
        fs::path candidate = installation_folder_ / name_;
        std::error_code error;
        // symlink_status does not follow links, so even a dangling link counts as a taken name.
        // With the plain name and "-2" present, the loop ends at "-3".
        for (int suffix = 2; fs::exists(fs::symlink_status(candidate, error)); ++suffix)
            candidate = installation_folder_ / (name_ + "-" + std::to_string(suffix));
        folder_ = candidate;
    }
    transaction.install_link_or_copy(folder_ / relative, target);
    // Recorded only after the step above returns, so a throw there leaves the path unlisted.
    moved_.push_back(relative.generic_string());
}

void RepairFolder::describe(Json& result) const {
    Json repaired = Json::array();
    for (const std::string& path : moved_) repaired.push_back(path);
    result["repaired"] = std::move(repaired);
    // "repaired" is written even when empty, this key only once a folder was chosen.
    if (!folder_.empty()) result["repair_folder"] = display_path(folder_);
}

}  // namespace tessavon::setup
