// Replacing files through backups, so that a failed installation puts the folder back as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bytes.h"
#include "install/background_writes.h"
#include "install/transaction_journal.h"
#include "platform/durability.h"
#include "platform/file_attributes.h"

namespace tessavon::setup {

// A rollback could not restore the folder; the message names what is left.
class RecoveryRequired : public std::runtime_error {
public:
    // `rollback_text` is what rollback() returned; the message puts the recovery sentence before it.
    explicit RecoveryRequired(const std::string& rollback_text);
};

struct TransactionEntry {
    std::filesystem::path target;
    std::filesystem::path backup;
    std::uint32_t attributes = platform::normal_file_attributes;  // the previous file's attributes
    bool armed = false;
    bool backed_up = false;
};

// What one flush of the durability step covers: a file, a folder's entries, or everything written to the file
// system that holds the installation folder (`path` is then that folder).
enum class FlushKind { file, folder, file_system };

// A commit of up to this many files flushes them one by one; more, on the folder's own file system, flush it whole.
inline constexpr std::size_t files_flushed_one_by_one = 1024;
// The flush behind commit's durability step; tests set their own to watch the order of flushes and deletions, or
// to fail as a failing disk would. An empty call restores the system's flushing.
using DurabilityFlush = std::function<void(const std::filesystem::path& path, FlushKind kind)>;
void set_durability_flush(DurabilityFlush flush);

// Paths as keys of hashed containers, equal when their texts are the same once each run of separators counts as
// one, as paths below one folder compare. Both work on the text, since taking paths apart into their components for
// every lookup cost more than the file-system calls around it.
struct PathHash {
    // Not noexcept, which also makes the containers keep each hash beside its key.
    std::size_t operator()(const std::filesystem::path& path) const {
        using Text = std::filesystem::path::string_type;
        constexpr auto preferred = std::filesystem::path::preferred_separator;
        auto is_separator = [](auto c) { return c == '/' || c == preferred; };
        const Text& text = path.native();
        // Hashed as it is unless a run of separators or another separator than "/" needs it rewritten first.
        bool after_separator = false;
        bool rewrite = false;
        for (const auto c : text) {
            const bool separator = is_separator(c);
            rewrite = rewrite || (separator && after_separator) || (preferred != '/' && c == preferred);
            after_separator = separator;
        }
        if (!rewrite) return std::hash<Text>{}(text);
        Text single;
        after_separator = false;
        for (const auto c : text) {
            const bool separator = is_separator(c);
            if (!separator) {
                single.push_back(c);
            } else if (!after_separator) {
                single.push_back(static_cast<Text::value_type>('/'));
            }
            after_separator = separator;
        }
        return std::hash<Text>{}(single);
    }
};
struct PathEqual {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const noexcept {
        const auto& x = a.native();
        const auto& y = b.native();
        if (x == y) return true;
        auto is_separator = [](auto c) { return c == '/' || c == std::filesystem::path::preferred_separator; };
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < x.size() && j < y.size()) {
            const bool separator = is_separator(x[i]);
            if (separator != is_separator(y[j]) || (!separator && x[i] != y[j])) return false;
            ++i;
            ++j;
            if (separator) {
                while (i < x.size() && is_separator(x[i])) ++i;
                while (j < y.size() && is_separator(y[j])) ++j;
            }
        }
        return i == x.size() && j == y.size();
    }
};
using PathSet = std::unordered_set<std::filesystem::path, PathHash, PathEqual>;

// What a commit could not finish; every text is empty when it finished everything.
struct CommitOutcome {
    std::string backup_failure;   // the first backup that could not be deleted, with the reason
    std::string journal_failure;  // the journal could not be removed, with the reason
    // The commit point could not be recorded for sure, nor taken back: the installation stands, and its backups
    // and journal stay for the next run, which finishes the commit or undoes it as the device holds the journal.
    std::string record_failure;
};

// Every step is announced in the folder's journal before it begins, so a run stopped at any point can be
// finished by the next one (recover_interrupted_installation).
class InstallTransaction {
public:
    // `folder` is the installation folder: it holds the journal, and every path the transaction touches is below it.
    explicit InstallTransaction(const std::filesystem::path& folder);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    void ensure_directory(const std::filesystem::path& path);
    // Whether ensure_directory made this folder: nothing stood in it before this transaction.
    bool made_directory(const std::filesystem::path& path) const;
    // Writes the journal records that preparing each target will need (its missing folders included) with one
    // flush of the device, so that preparing many files costs one wait instead of one each. Only the journal
    // changes: every folder, move and write still happens when prepare_replace reaches it, and meets its failures
    // there. A target that cannot be told apart yet (not a plain file, a taken backup name, a failing status) ends
    // the list: it and the targets after it are recorded when they are prepared.
    void announce(const std::vector<std::filesystem::path>& targets);
    void prepare_replace(const std::filesystem::path& target);
    void install_bytes(const std::filesystem::path& target, ByteView bytes);
    // Takes a target that announce recorded as new and that is not prepared yet, with its bytes: a helper thread
    // makes it only where nothing stands, so that a fresh file costs no look at its path first, names it in the
    // journal and writes it (finish_writes). False, with nothing changed, for any other target, or when it was made
    // at once (no helper threads) and could not be: the caller then examines the path as it would have without
    // this try. When a helper could not make it, finish_writes gives the bytes back to `not_made`, in the order the
    // files were handed over, for the same examination.
    using NotMade = std::function<void(const std::filesystem::path& target, Bytes bytes)>;
    bool install_new_bytes(const std::filesystem::path& target, Bytes& bytes, NotMade not_made);
    // Waits until every file install_new_bytes took is written, runs `not_made` for those that could not be made,
    // and throws the failure of the first that failed (a write's or its examination's). Nothing but the
    // transaction may read or change those files before; a target handed over is waited for whenever the
    // transaction touches it again, and commit and rollback wait for all.
    void finish_writes();
    // finish_writes, when `target` is one of the files still being written.
    void wait_for_write(const std::filesystem::path& target);
    // finish_writes, then starts flushing every file the transaction has made and written itself so far, on helper
    // threads while the installation goes on, so that commit finds them on the device already: it waits for these
    // flushes (a failure fails it as its own would) and flushes again only what changed since.
    void flush_ahead();
    void install_text(const std::filesystem::path& target, std::string_view text);
    // Prepares the target and makes it an empty file, named in the journal as made by this run, for another
    // process to write (it truncates the file and writes into it, or renames it over another target).
    void install_empty(const std::filesystem::path& target);
    // Prepares the target and makes it the same file as `source` (a hard link), or a copy of it where no link can
    // be made or the source is read-only (a link would share that attribute); a failing copy fails with the
    // file-system error for "copy_file".
    void install_link_or_copy(const std::filesystem::path& target, const std::filesystem::path& source);
    // Prepares the target and makes it a copy of `source`, never a link: a link shares every later write with its
    // source, and on Windows no name of a running program's file can be flushed or removed.
    void install_copy(const std::filesystem::path& target, const std::filesystem::path& source);
    // Makes everything written durable (a failure throws before anything is finished, so the caller's handler
    // can still roll back) and records the commit point (a failure throws too, once the record is sure never to
    // be read; when that is not sure, the commit goes on and says so). Then deletes the backups and the journal.
    // After the commit point nothing throws.
    CommitOutcome commit();
    // Returns the first failure to restore, or empty; every entry is processed in any case. The journal goes only
    // when everything was restored, so a later run can try again.
    std::string rollback();

    const std::string& id() const { return id_; }

private:
    // Writes a prepared target as a new file, named in the journal before its first byte.
    void write_new_file(const std::filesystem::path& target, const void* data, std::size_t size);
    // Copies `source` to a prepared target the same way.
    void copy_new_file(const std::filesystem::path& target, const std::filesystem::path& source);
    // Flushes every written file and changed folder; commit runs it before deleting any backup.
    void make_durable();
    // A file the transaction made and wrote itself, whole; flush_ahead may flush it.
    void written_by_us(const std::filesystem::path& target);
    // The folders whose entries changed since flush_ahead last looked (or ever, for folders of files someone else
    // may have renamed into place since), of those that exist.
    std::vector<std::filesystem::path> folders_to_flush() const;
    // One flush through the tests' hook when set, else the system's.
    void flush(const DurabilityFlush& hook, const std::filesystem::path& path, FlushKind kind) const;
    // Flushes the folders rollback changed; false when one cannot be flushed.
    bool flush_parent_folders() const;
    // Adds to `missing` the folders ensure_directory would create for `path`, deepest first, up to one that
    // exists (added to `existing`), is in `existing` or `recorded`, or is already announced; false when
    // ensure_directory would fail on the way.
    bool missing_directories(const std::filesystem::path& path, PathSet& existing, const PathSet& recorded,
                             std::vector<std::filesystem::path>& missing) const;
    // finish_writes; `examine` runs the callers' examinations of the files that could not be made (rollback's
    // only disarms them).
    void settle_writes(bool examine);

    std::vector<TransactionEntry> entries_;
    PathSet prepared_;
    std::vector<std::filesystem::path> created_directories_;
    // Folders this transaction made or found to be plain folders, so later files in them check nothing again.
    PathSet directories_;
    // Recorded in the journal by announce and not prepared yet: a target and whether it was recorded as moved
    // aside ("backup") rather than new ("create"); folders recorded and not made yet.
    std::unordered_map<std::filesystem::path, bool, PathHash, PathEqual> announced_targets_;
    PathSet announced_directories_;
    std::string id_;
    TransactionJournal journal_;
    // Opened with the journal, before anything is written, so that its flush reports every failure since.
    platform::FileSystemFlush file_system_;
    std::filesystem::path folder_;
    bool finished_ = false;

    BackgroundWrites writes_;
    PathSet writing_;  // handed to writes_ since it last finished
    // Indexed by the number writes_ gave each file: its entry, and what to do when it could not be made.
    struct HandedOver {
        std::size_t entry = 0;
        NotMade not_made;
    };
    std::vector<HandedOver> handed_over_;
    // Files made and written by the transaction itself, not yet handed to flush_ahead; those handed over and not
    // written again since; the flushes under way.
    std::vector<std::filesystem::path> unflushed_;
    PathSet flushed_ahead_;
    // How many entries and created folders flush_ahead has had flushed the folders of.
    std::size_t entries_flushed_ahead_ = 0;
    std::size_t directories_flushed_ahead_ = 0;
    std::vector<std::future<void>> flushing_;
};

}  // namespace tessavon::setup
