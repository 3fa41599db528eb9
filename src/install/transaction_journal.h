// The journal beside the lock: what a transaction is about to do, so a run that was stopped can be finished later.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/journal_file.h"
#include "platform/new_file.h"

namespace tessavon::setup {

inline constexpr const char* journal_file_name = ".tessavon-setup.journal";

// Where a transaction moves the previous file of `target`: beside it, named after the transaction.
std::filesystem::path transaction_backup_path(const std::filesystem::path& target, const std::string& id);

// Written by one transaction into its installation folder. Every record is on the device before the step it
// announces begins; paths are stored relative to the folder.
//   "tessavon-setup-journal 1"  then  "id " + transaction id
//   "made-records"        the journal names the files it made (journals of earlier versions have no such record
//                         and no "made" records: every file they announced is taken for one the run made)
//   "directory " + path   the folder is about to be created
//   "create " + path      a file is about to be created where none was
//   "backup " + path      the file is about to be moved to its backup name (path + ".tessavon-backup-" + id)
//   "backup-of-hidden " + path   the same for a hidden file, which stays hidden when it is put back (journals
//                         of earlier versions have no such record: every file they name is put back not hidden)
//   "made " + path + " " + device + ":" + file number   the run made this file, before writing a byte into it (not
//                         waited for: it reaches the device with the next record that is)
//   "commit"              every new file and folder is on the device: the backups are no longer needed
// Records may be written ahead of steps that then never happen: a folder never made, a file never created or
// never moved aside is simply skipped by the recovery. A path is taken by its last record; a file announced as
// created is removed only when it is one the run made (named by a "made" record, or still empty, as a run stopped
// between creating it and recording it leaves it), so a file someone else put there since is never touched.
class TransactionJournal {
public:
    enum class Step { directory, create, backup };
    struct Record {
        Step step;
        std::filesystem::path path;
        bool hidden = false;  // a backup of a hidden file: "backup-of-hidden"
    };

    TransactionJournal(const std::filesystem::path& folder, const std::string& id);

    void record_directory(const std::filesystem::path& path);
    void record_create(const std::filesystem::path& target);
    // `hidden`: the file is hidden now (platform::is_hidden), so it is to be hidden again when it is put back.
    void record_backup(const std::filesystem::path& target, bool hidden);
    // Names a file the run has just made (or linked), before anything is written into it; not waited for. May be
    // called on any thread while the others record too.
    void record_made(const std::filesystem::path& target, const platform::FileNumber& number);
    // Several records with one flush of the device, in their order; none of their steps may begin before.
    void record_all(const std::vector<Record>& records);
    // Fails as the journal's writes do; then `erase_unsettled` says whether the record is sure not to be read.
    void record_commit();
    // After a record failed: true when none of it can reach a reader (nothing was written, or zeros were written
    // over it and reached the device).
    bool erase_unsettled();

    // The transaction has ended; the journal goes. Returns the failure, or empty: a finished journal undoes nothing
    // new when it is read again, so the caller only warns.
    std::string remove();

    const std::filesystem::path& path() const { return path_; }

private:
    // The path relative to the folder, escaped as records hold it.
    std::string relative_text(const std::filesystem::path& path) const;
    std::string line(const Record& record) const;

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::mutex mutex_;  // held for every write to the file
    std::optional<platform::JournalFile> file_;
};

// What every backup's name holds after the name of the file it backs up.
inline constexpr const char* backup_marker = ".tessavon-backup-";
// Whether the path's text holds that marker anywhere: a backup of setup's may stand there, or in a folder below.
bool may_name_a_backup(const std::filesystem::path& path);

// Backups that earlier transactions left beside `files` and that no journal names any more: setup's own name
// pattern (a file's name, ".tessavon-backup-" and a transaction id other than `current_id`), hidden where files
// can be. They are deleted once the files they backed up are in place and verified: `files` are such files.
struct StaleBackups {
    std::vector<std::filesystem::path> removed;
    std::string failure;  // the first backup that could not be deleted, with the reason
};
// Such files grouped by their folder, as the search reads them; made ahead, so that the search itself costs little.
class FilesByFolder {
public:
    void add(const std::filesystem::path& file);

private:
    using Name = std::filesystem::path::string_type;  // names as the system gives them, so that any name compares
    friend StaleBackups remove_stale_backups(const FilesByFolder& files, const std::string& current_id);
    std::unordered_map<Name, std::set<Name>> names_;  // folder -> names of the files in it
};
StaleBackups remove_stale_backups(const FilesByFolder& files, const std::string& current_id);
StaleBackups remove_stale_backups(const std::vector<std::filesystem::path>& files, const std::string& current_id);

// Finishes the transaction that a journal left in `folder` describes, as its own rollback or commit would have,
// then removes the journal. Returns the warning for the result, or nothing when there was no journal or it left
// nothing to do. A journal that cannot be read, or that names anything outside the folder or through a link,
// changes nothing and fails.
std::optional<std::string> recover_interrupted_installation(const std::filesystem::path& folder);

}  // namespace tessavon::setup
