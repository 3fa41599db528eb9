// Uninstall: owned files go through a transaction, then what lies outside the folder, the empty folders and the
// manifests, in an order that lets a stopped run be finished by the next one.
#include "install/uninstall.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "install/install_lock.h"
#include "install/installed_files.h"
#include "install/menu_entry.h"
#include "install/steam_library.h"
#include "install/transaction.h"
#include "install/transaction_journal.h"
#include "platform/executable_path.h"
#include "platform/folder_listing.h"
#include "platform/self_removal.h"
#include "platform/shell_link.h"
#include "platform/uninstall_entry.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

constexpr const char* lock_file_name = ".tessavon-setup.lock";

std::string not_an_installation(const fs::path& folder) {
    return "This folder is not a Tessavon installation made by this setup: " + path_in_message(folder);
}

bool is_plain_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error)) && !is_reparse_point(path);
}

// One file the manifests say setup made: its place relative to the installation folder and what it held.
struct OwnedFile {
    std::string relative;
    fs::path path;
    std::string sha256;
};

// Both manifests, read and checked as an installation checks them; the data manifest may already be gone when an
// earlier uninstall was stopped after removing it.
std::vector<OwnedFile> owned_files(const fs::path& folder, const Json& metadata) {
    std::vector<OwnedFile> owned;
    for (const Json& file : metadata.at("files")) {
        const std::string path = file.at("path").get<std::string>();
        owned.push_back({path, installed_path(folder, path), file.at("sha256").get<std::string>()});
    }
    const fs::path data = folder / data_folder_name;
    const fs::path manifest_path = data / data_manifest_name;
    if (!path_exists(manifest_path)) return owned;
    require(is_plain_file(manifest_path), not_an_installation(folder));
    const Json manifest = read_json_file(manifest_path);
    require(manifest.at("layout_version") == installed_layout_version && manifest.at("game") == installed_game,
            "Unsupported previous installed layout");
    for (const Json& asset : manifest.at("assets")) {
        const std::string path = asset.at("path").get<std::string>();
        owned.push_back({std::string(data_folder_name) + "/" + path, installed_path(data, path),
                         asset.at("sha256").get<std::string>()});
    }
    return owned;
}

Json read_metadata(const fs::path& folder) {
    const fs::path path = folder / installation_metadata_name;
    require(is_plain_file(path), not_an_installation(folder));
    Json metadata;
    try {
        metadata = read_json_file(path);
    } catch (const std::exception&) {
        throw SetupError(not_an_installation(folder));
    }
    require(metadata.is_object() && metadata.value("product", Json()) == "TessavonNative" &&
                metadata.value("format", Json()) == 1 && metadata.contains("files"),
            not_an_installation(folder));
    return metadata;
}

bool is_empty_folder(const fs::path& folder) {
    std::error_code error;
    return platform::folder_entries(folder, error).empty() && !error;
}

std::u16string folded(const std::string& utf8) {
    return lower_code_units(utf8_to_utf16(utf8));
}

// A shortcut or desktop entry that still starts this installation's program; any other is someone else's.
bool starts_this_installation(const fs::path& link, const fs::path& folder) {
    if (!is_plain_file(link)) return false;
    const std::optional<std::string> target = platform::shortcut_target(link);
    if (!target) return false;
    if (folded(*target) == folded(display_path(folder / "tessavon.exe")) ||
        *target == path_to_utf8(folder / "launch.sh")) {
        return true;
    }
    // A shortcut into a deep folder reaches the program through the folders' short names.
    std::error_code error;
    return fs::equivalent(utf8_to_path(*target), folder / "tessavon.exe", error);
}

// The listed shortcut files that start this installation, told while its program is still there to compare with.
std::set<fs::path> our_shortcut_files(const fs::path& folder, const Json& metadata) {
    std::set<fs::path> ours;
    if (!metadata.contains("shortcuts")) return ours;
    for (const Json& listed : metadata.at("shortcuts")) {
        try {
            const fs::path path = utf8_to_path(listed.get<std::string>());
            if (path.filename() != "shortcuts.vdf" && path.extension() != ".svg" &&
                starts_this_installation(path, folder)) {
                ours.insert(path);
            }
        } catch (const std::exception&) {
            // not a shortcut of ours to remove
        }
    }
    return ours;
}

// Each listed file that is ours goes; a Steam shortcut file loses only our entry. A failure is a warning: the game
// is gone either way, and the player can remove a shortcut by hand.
void remove_shortcuts(const fs::path& folder, const Json& metadata, const std::set<fs::path>& ours, Json& removed,
                      Json& warnings) {
    if (!metadata.contains("shortcuts")) return;
    for (const Json& listed : metadata.at("shortcuts")) {
        const fs::path path = utf8_to_path(listed.get<std::string>());
        try {
            bool gone = false;
            if (listed == platform::uninstall_entry_key) {
                continue;  // below, whether listed or not
            } else if (path.filename() == "shortcuts.vdf") {
                gone = remove_steam_shortcut(path, folder);
            } else if (path.extension() == ".svg") {
                gone = remove_menu_icon(path);
            } else if (ours.contains(path)) {
                gone = fs::remove(path);
                // The programs menu's own Tessavon folder goes with its last shortcut.
                std::error_code error;
                if (path.parent_path().filename() == "Tessavon" && is_empty_folder(path.parent_path()))
                    fs::remove(path.parent_path(), error);
            }
            if (gone) removed.push_back(display_path(path));
        } catch (const std::exception& failure) {
            warnings.push_back("Uninstalled, but a shortcut could not be removed: " + std::string(failure.what()));
        }
    }
}

// The system's entry goes when it still names this folder; one for another installation stays.
void remove_uninstall_entry(const fs::path& folder, Json& removed, Json& warnings) {
    try {
        const std::optional<std::string> location = platform::uninstall_entry_location();
        if (location && folded(*location) == folded(display_path(folder)) && platform::remove_uninstall_entry())
            removed.push_back(platform::uninstall_entry_key);
    } catch (const std::exception& failure) {
        warnings.push_back("Uninstalled, but a shortcut could not be removed: " + std::string(failure.what()));
    }
}

bool is_running_program(const fs::path& file) {
    try {
        std::error_code error;
        return fs::equivalent(file, platform::executable_path(), error);
    } catch (const std::exception&) {
        return false;
    }
}

// The folders that held owned files, deepest first, each removed when nothing is left in it.
void remove_empty_folders(const fs::path& folder, const std::vector<OwnedFile>& owned) {
    std::set<fs::path> folders;
    for (const OwnedFile& file : owned) {
        for (fs::path parent = file.path.parent_path(); parent != folder && parent.has_relative_path();
             parent = parent.parent_path()) {
            folders.insert(parent);
        }
    }
    std::vector<fs::path> deepest_first(folders.begin(), folders.end());
    std::sort(deepest_first.begin(), deepest_first.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& path : deepest_first) {
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(path, error)) && is_empty_folder(path)) fs::remove(path, error);
    }
}

// Everything left in the folder but setup's own lock and the running copy of setup on its way out, relative and with
// "/".
// Through the platform's folder reading, which takes the long paths the standard library's cannot on Windows.
void add_files_below(const fs::path& folder, const fs::path& root, const fs::path& going,
                     std::vector<std::string>& found) {
    std::error_code error;
    for (const platform::FolderEntry& entry : platform::folder_entries(folder, error)) {
        if (entry.is_folder) {
            add_files_below(entry.path, root, going, found);
            continue;
        }
        const std::string relative = entry.path.lexically_relative(root).generic_string();
        if (relative != lock_file_name && entry.path != going) found.push_back(relative);
    }
}

Json what_stayed(const fs::path& folder, const fs::path& going) {
    std::vector<std::string> found;
    add_files_below(folder, folder, going, found);
    std::sort(found.begin(), found.end());
    return Json(found);
}

Json uninstall_locked(const fs::path& folder, bool force, const Report& report) {
    Json warnings = Json::array();
    if (std::optional<std::string> recovered = recover_interrupted_installation(folder)) warnings.push_back(*recovered);
    const Json metadata = read_metadata(folder);
    const std::vector<OwnedFile> owned = owned_files(folder, metadata);
    const std::set<fs::path> our_links = our_shortcut_files(folder, metadata);

    report.status(u"Remove Tessavon", 10);
    Json kept = Json::array();
    std::uint64_t removed_files = 0;
    fs::path running_copy;
    {
        InstallTransaction transaction(folder);
        try {
            for (const OwnedFile& file : owned) {
                report.check_cancel();
                if (!is_plain_file(file.path)) continue;
                // The copy of setup this uninstall runs from goes last, once this process no longer needs it.
                if (is_running_program(file.path)) {
                    running_copy = file.path;
                    continue;
                }
                if (!force && hash_file(file.path) != file.sha256) {
                    kept.push_back(file.relative);
                    continue;
                }
                transaction.prepare_replace(file.path);
                ++removed_files;
            }
            report.check_cancel();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            const std::string rollback_failure = transaction.rollback();
            if (rollback_failure.empty()) std::rethrow_exception(failure);
            throw RecoveryRequired(rollback_failure);
        }
        report.notify(u"Remove the shortcuts", 80);
        const CommitOutcome outcome = transaction.commit();
        if (!outcome.backup_failure.empty())
            warnings.push_back("Uninstalled, but a file could not be removed: " + outcome.backup_failure);
    }

    // From here every step can be taken again: a stopped run leaves the metadata for the next one.
    Json removed_shortcuts = Json::array();
    remove_shortcuts(folder, metadata, our_links, removed_shortcuts, warnings);
    remove_uninstall_entry(folder, removed_shortcuts, warnings);
    remove_empty_folders(folder, owned);
    std::error_code error;
    fs::remove(folder / data_folder_name / data_manifest_name, error);
    fs::remove(folder / data_folder_name, error);  // only when empty
    fs::remove(folder / installation_metadata_name, error);
    if (error)
        warnings.push_back("Uninstalled, but " + std::string(installation_metadata_name) +
                           " could not be removed: " + error.message());

    if (!running_copy.empty()) {
        // Removed now or a moment after this process ends; the metadata has gone, so nothing else names it.
        if (platform::remove_running_program(running_copy, folder)) {
            ++removed_files;
        } else {
            warnings.push_back("Uninstalled, but setup could not remove its own copy: " +
                               path_in_message(running_copy));
        }
    }
    Json result = Json::object();
    result["destination"] = display_path(folder);
    result["removed_files"] = removed_files;
    result["removed_shortcuts"] = std::move(removed_shortcuts);
    result["kept"] = std::move(kept);
    result["stayed"] = what_stayed(folder, running_copy);
    result["warnings"] = std::move(warnings);
    return result;
}

}  // namespace

Json perform_uninstall(const fs::path& given, bool force, const Report& report) {
    require(!given.empty(), "--uninstall requires the installation folder");
    const fs::path folder = fs::absolute(given).lexically_normal();
    // Checked before the lock is taken, so that a folder of someone else's gets no file of ours at all.
    require(path_exists(folder / installation_metadata_name) || path_exists(folder / journal_file_name),
            not_an_installation(folder));
    Json result;
    {
        InstallLock lock(folder);
        result = uninstall_locked(folder, force, report);
        const std::string lock_failure = lock.release();
        if (!lock_failure.empty())
            result["warnings"].push_back("Uninstalled, but the lock file could not be removed: " + lock_failure);
    }
    // The folder itself goes when nothing of the player's is left in it.
    std::error_code error;
    if (result["stayed"].empty() && is_empty_folder(folder)) fs::remove(folder, error);
    report.notify(u"Tessavon is uninstalled", 100);
    return result;
}

}  // namespace tessavon::setup
