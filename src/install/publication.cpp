// The publication of a converted installation: data manifest, verification, program files, commit, shortcuts.
#include "install/publication.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/installed_path.h"
#include "core/json.h"
#include "core/text.h"
#include "install/recipe.h"
#include "install/shortcuts.h"
#include "install/transaction_journal.h"
#include "install/verification.h"
#include "platform/uninstall_entry.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

namespace {

// Every platform other than the Steam Deck gets the Windows text.
const char16_t* program_status(Platform platform) {
    return platform == Platform::steamdeck ? u"Prepare the native Steam Deck runtime"
                                           : u"Install the native Windows executable";
}

constexpr const char* shortcut_warning = "Installed successfully, but a shortcut could not be created: ";
constexpr const char* backup_warning = "Installed successfully, but a previous-file backup could not be removed: ";

// What the end of the publication needs of the data manifest, kept so that the document can go once it is
// verified: the files it lists, by folder (none when a path cannot be formed, which names no backup of ours), and
// their size.
struct DataListing {
    std::optional<FilesByFolder> files;
    std::uint64_t bytes = 0;
};

DataListing listing_of(const InstallContext& context, const Json& manifest) {
    DataListing listing;
    FilesByFolder files;
    try {
        // Their paths were checked when they were written; only joined here. Where the data folder held no
        // backup of an earlier run, only this run's could stand beside them, and the commit deletes those.
        const bool backups = context.files.backups_in_data();
        for (const Json& asset : manifest.at("assets")) {
            if (backups)
                files.add(context.files.data_folder() / safe_installed_path(asset.at("path").get<std::string>()));
            listing.bytes += asset.at("bytes").get<std::uint64_t>();
        }
        listing.files = std::move(files);
    } catch (const std::exception&) {
        listing.files.reset();
    }
    return listing;
}

// Verification reads the manifest back from the folder, and takes the document written when it reads the same text.
// The list of the files is made meanwhile; the records of both manifests go on helper threads once they are done
// with.
Json publish_data(InstallContext& context, DataListing& listing) {
    InstalledFiles& files = context.files;
    files.move_obsolete_data_files();
    Json manifest = files.build_data_manifest(context.disc.identity(), context.deferred);
    if (context.release != nullptr) files.release_records(*context.release);
    std::future<DataListing> listed = std::async(std::launch::async, [&] { return listing_of(context, manifest); });
    // What the verification checks in the manifest alone is worked out while the manifest is written.
    std::future<ManifestEntries> entries_ahead =
        std::async(std::launch::async, [&] { return manifest_entries(manifest.at("assets"), context.report); });
    const std::string text = files.write_data_manifest(manifest);
    context.report.status(u"Verify the installed game data", 85);
    const ManifestEntries entries = entries_ahead.get();
    Json result = verify_installation(files.data_folder(), context.report, WrittenManifest{text, manifest},
                                      files.digests(), &entries);
    context.timer.lap("verification_seconds");
    listing = listed.get();
    if (context.release != nullptr) context.release->add(std::move(manifest));
    return result;
}

Json install_programs(InstallContext& context) {
    InstalledFiles& files = context.files;
    Json metadata = files.build_installation_metadata(context.disc.identity());
    const fs::path licenses = files.folder() / "licenses";
    if (fs::exists(licenses)) refuse_links_in_tree(licenses);
    files.check_program_files();
    context.report.status(program_status(context.options.platform), 94);
    files.install_program_files(metadata);
    files.install_setup_copy(metadata);
    files.move_obsolete_program_files(metadata);
    return metadata;
}

// The system's list of programs names an installation that keeps its copy of setup, which removes it from there.
bool lists_uninstall_entry(const InstallOptions& options) {
    return options.platform == Platform::windows && platform::has_uninstall_list() &&
           !options.setup_copy_source.empty();
}

std::uint32_t estimated_kib(const DataListing& listing, const Json& metadata) {
    std::uint64_t bytes = listing.bytes;
    for (const Json& file : metadata.at("files")) bytes += file.at("bytes").get<std::uint64_t>();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 1023) / 1024, 0xFFFFFFFFu));
}

// After the commit, like the shortcuts: a failure is a warning.
void register_uninstall_entry(InstallContext& context, const DataListing& listing, const Json& metadata) {
    if (!lists_uninstall_entry(context.options)) return;
    const fs::path folder = context.files.folder();
    // There is one entry named Tessavon: like a shortcut, it stays with another installation that still exists.
    try {
        const std::optional<std::string> location = platform::uninstall_entry_location();
        if (location &&
            lower_code_units(utf8_to_utf16(*location)) != lower_code_units(utf8_to_utf16(display_path(folder))) &&
            fs::is_regular_file(utf8_to_path(*location) / installation_metadata_name)) {
            context.warnings.push_back(std::string(shortcut_warning) +
                                       "The list of programs already names another installation: " + *location);
            return;
        }
    } catch (const std::exception&) {
        // an entry that cannot be read is replaced
    }
    const std::string setup = "\"" + display_path(folder / setup_copy_name) + "\"";
    const std::string command = setup + " --uninstall \"" + display_path(folder) + "\"";
    platform::UninstallEntry entry;
    entry.display_name = "Tessavon";
    entry.display_version = metadata.at("version").get<std::string>();
    entry.display_icon = display_path(folder / "tessavon.exe");
    entry.install_location = display_path(folder);
    entry.uninstall_string = command + " --wizard";
    entry.quiet_uninstall_string = command;
    entry.estimated_size_kib = estimated_kib(listing, metadata);
    try {
        platform::write_uninstall_entry(entry);
    } catch (const std::exception& failure) {
        context.warnings.push_back(std::string(shortcut_warning) + failure.what());
    }
}

// The shortcuts the metadata lists, checked before the commit and made after it: once the shortcuts exist nothing
// may fail any more, or a failed installation would leave them pointing at nothing. False when a check failed: the
// warning says why, the metadata lists none, and none is made. A version for another system than this one gets no
// shortcut: its program cannot run here. The Steam Deck version's entries on this device are listed as they will
// be made, and listed again after the commit if some could not be.
bool list_shortcuts(InstallContext& context, Json& metadata) {
    const InstallOptions& options = context.options;
    if (options.platform != host_platform) {
        metadata["shortcuts"] = Json::array();
        return false;
    }
    if (options.platform == Platform::steamdeck) {
        metadata["shortcuts"] = device_shortcut_files(options.add_to_steam, options.menu_entry);
        return true;
    }
    try {
        metadata["shortcuts"] =
            check_shortcuts(context.files.folder(), options.desktop_shortcut, options.start_menu_shortcut);
        if (lists_uninstall_entry(options)) metadata["shortcuts"].push_back(platform::uninstall_entry_key);
        return true;
    } catch (const std::exception& failure) {
        context.warnings.push_back(std::string(shortcut_warning) + failure.what());
        return false;
    }
}

// A shortcut that could not be made after all leaves the metadata listing none (or, given, only those made), as
// when its check fails; the metadata is replaced through a transaction of its own, so a stop leaves one version or
// the other.
void unlist_shortcuts(InstallContext& context, Json metadata, const Json* made = nullptr) {
    if (made != nullptr) {
        metadata["shortcuts"] = *made;
    } else {
        metadata.erase("shortcuts");
    }
    try {
        InstallTransaction transaction(context.files.folder());
        transaction.install_text(context.files.folder() / installation_metadata_name, to_json_text(metadata));
        const CommitOutcome outcome = transaction.commit();
        if (!outcome.backup_failure.empty()) context.warnings.push_back(backup_warning + outcome.backup_failure);
    } catch (const std::exception& failure) {
        context.warnings.push_back(std::string("Installed successfully, but ") + installation_metadata_name +
                                   " still lists the shortcuts: " + failure.what());
    }
}

// After the commit: what lies outside the installation folder. Nothing here fails the installation; a failure is
// a warning.
void add_shortcuts(InstallContext& context, const Json& metadata, bool listed) {
    if (!listed) return;
    const InstallOptions& options = context.options;
    if (options.platform == Platform::steamdeck) {
        std::vector<std::string> failures;
        const Json made =
            create_device_shortcuts(context.files.folder(), options.add_to_steam, options.menu_entry, failures);
        for (const std::string& failure : failures) context.warnings.push_back(shortcut_warning + failure);
        if (made != metadata.at("shortcuts")) unlist_shortcuts(context, metadata, &made);
        return;
    }
    try {
        create_shortcuts(context.files.folder(), options.desktop_shortcut, options.start_menu_shortcut);
    } catch (const std::exception& failure) {
        context.warnings.push_back(std::string(shortcut_warning) + failure.what());
        unlist_shortcuts(context, metadata);
    }
}

// Every file the installation now holds and has verified or written: the data files, the program files and both
// manifests.
FilesByFolder& add_installed_files(const InstallContext& context, FilesByFolder& data_files, const Json& metadata) {
    data_files.add(context.files.folder() / installation_metadata_name);
    data_files.add(context.files.data_folder() / data_manifest_name);
    // Their paths were checked when they were written; only joined here.
    for (const Json& file : metadata.at("files"))
        data_files.add(context.files.folder() / safe_installed_path(file.at("path").get<std::string>()));
    return data_files;
}

// The commit's failures, and backups earlier runs could not delete, now deleted beside the verified files.
void finish_cleanup(InstallContext& context, const CommitOutcome& outcome, DataListing& listing,
                    const Json& metadata) {
    std::string backup_failure = outcome.backup_failure;
    if (outcome.record_failure.empty() && listing.files) {
        try {
            const StaleBackups stale = remove_stale_backups(add_installed_files(context, *listing.files, metadata),
                                                            context.transaction.id());
            if (!stale.removed.empty()) {
                context.warnings.push_back(
                    stale.removed.size() == 1
                        ? "Setup removed a previous-file backup that an earlier installation left behind: " +
                              path_in_message(stale.removed.front())
                        : "Setup removed " + std::to_string(stale.removed.size()) +
                              " previous-file backups that earlier installations left behind, such as " +
                              path_in_message(stale.removed.front()));
            }
            if (backup_failure.empty()) backup_failure = stale.failure;
        } catch (const std::exception&) {
            // a path that cannot be formed names no backup of ours
        }
    }
    if (!backup_failure.empty()) context.warnings.push_back(backup_warning + backup_failure);
    if (!outcome.journal_failure.empty()) {
        context.warnings.push_back("Installed successfully, but the installation journal could not be removed: " +
                                   outcome.journal_failure);
    }
    if (!outcome.record_failure.empty()) {
        context.warnings.push_back(
            "Installed successfully, but the end of the installation could not be recorded, so the previous files "
            "stay hidden beside the new ones until setup runs in this folder again: " +
            outcome.record_failure);
    }
}

}  // namespace

Json run_publication(InstallContext& context) {
    DataListing listing;
    Json result = publish_data(context, listing);
    Json metadata = install_programs(context);

    context.report.check_cancel();
    context.report.notify(u"Finish the verified installation", 97);

    const bool shortcuts = list_shortcuts(context, metadata);
    context.files.write_installation_metadata(metadata);
    result["warnings"] = Json::array();  // filled at the end, in this place among the keys
    result["destination"] = display_path(context.files.folder());
    result["platform"] = platform_name(context.options.platform);
    result["reused_assets"] = context.reused;
    result["converted_movies"] = context.converted_movies;
    if (const std::optional<RepairFolder>& repair = context.files.repair_folder()) repair->describe(result);
    context.timer.lap("publication_seconds");

    context.report.notify(u"Finishing installation...", 99);
    const CommitOutcome outcome = context.transaction.commit();
    // From here on nothing fails the installation.
    add_shortcuts(context, metadata, shortcuts);
    register_uninstall_entry(context, listing, metadata);
    finish_cleanup(context, outcome, listing, metadata);
    context.timer.lap("cleanup_seconds");
    result["warnings"] = context.warnings;
    return result;
}

}  // namespace tessavon::setup
