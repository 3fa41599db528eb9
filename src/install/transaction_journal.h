// The journal beside the lock: what a transaction is about to do, so a run that was stopped can be finished later.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/journal_file.h"

namespace tessavon::setup {

inline constexpr const char* journal_file_name = ".tessavon-setup.journal";

// Where a transaction moves the previous file of `target`: beside it, named after the transaction.
std::filesystem::path transaction_backup_path(const std::filesystem::path& target, const std::string& id);

// Written by one transaction into its installation folder. Every record is on the device before the step it
// announces begins; paths are stored relative to the folder.
//   "tessavon-setup-journal 1"  then  "id " + transaction id
//   "directory " + path   the folder is about to be created
//   "create " + path      a file is about to be created where none was
//   "backup " + path      the file is about to be moved to its backup name (path + ".tessavon-backup-" + id)
//   "backup-of-hidden " + path   the same for a hidden file, which stays hidden when it is put back (journals
//                         of earlier versions have no such record: every file they name is put back not hidden)
//   "commit"              every new file and folder is on the device: the backups are no longer needed
// Records may be written ahead of steps that then never happen: a folder never made, a file never created or
// never moved aside is simply skipped by the recovery.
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
    // Several records with one flush of the device, in their order; none of their steps may begin before.
    void record_all(const std::vector<Record>& records);
    void record_commit();

    // The transaction has ended; the journal goes (a failure is ignored: a finished journal undoes nothing new).
    void remove();

    const std::filesystem::path& path() const { return path_; }

private:
    std::string line(const Record& record) const;

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::optional<platform::JournalFile> file_;
};

// Finishes the transaction that a journal left in `folder` describes, as its own rollback or commit would have,
// then removes the journal. Returns the warning for the result, or nothing when there was no journal. A journal
// that cannot be read, or that names anything outside the folder or through a link, changes nothing and fails.
std::optional<std::string> recover_interrupted_installation(const std::filesystem::path& folder);

}  // namespace tessavon::setup
