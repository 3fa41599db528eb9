// The installation transaction: every replaced file is moved aside first, so the folder can be put back.
#include "install/transaction.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "platform/durability.h"
#include "platform/file_attributes.h"
#include "platform/file_identity.h"
#include "platform/guid.h"
#include "platform/new_file.h"
#include "platform/processors.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

// Replaces files in such a way that a failed installation can be undone. prepare_replace renames
// the old file to a backup beside it and records an entry before the install methods write the new
// one, and ensure_directory records the folders it makes. commit flushes the new state to disk and
// then deletes the backups; rollback walks the records backwards, restores the backups and removes
// the new folders. finished_ lets just one of the two take effect, and the destructor rolls back
// what was not committed.
constexpr const char* recovery_sentence =
    "Setup could not finish restoring the previous installation. Recovery files have been preserved beside their "
    "original files. ";

// The flush is shared by all transactions of the process, so setting and copying it happen under
// this mutex. The flushes themselves run on a copy, outside the lock.
std::mutex durability_flush_mutex;
DurabilityFlush durability_flush;

DurabilityFlush current_hook() {
    std::lock_guard lock(durability_flush_mutex);
    return durability_flush;
}

// Flushes on several threads: each flush waits for the device, and the file system batches waits that overlap.
// The failure of the lowest index is the one reported.
template <typename Flush>
void flush_in_parallel(const std::vector<fs::path>& paths, const Flush& flush) {
    static constexpr std::size_t max_threads = 8;
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::size_t failed_at = paths.size();
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t index = next++; index < paths.size(); index = next++) {
            try {
                flush(paths[index]);
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (index < failed_at) {
                    failed_at = index;
                    failure = std::current_exception();
                }
            }
        }
    };
    std::size_t threads =
        std::min({max_threads, paths.size(), std::size_t{std::max(1u, std::thread::hardware_concurrency())}});
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void set_durability_flush(DurabilityFlush flush) {
    std::lock_guard lock(durability_flush_mutex);
    durability_flush = std::move(flush);
}

RecoveryRequired::RecoveryRequired(const std::string& rollback_text)
    : std::runtime_error(recovery_sentence + rollback_text) {}

InstallTransaction::InstallTransaction(const fs::path& folder)
    : id_(platform::random_guid_text()),
      journal_(folder, id_),
      file_system_(folder),
      folder_(folder),
      // The helpers make the files too, most of a fresh file's cost, each named in the journal before its bytes.
      writes_(platform::logical_processors() > 1 ? std::min(3U, platform::logical_processors()) : 0,
              [this](const fs::path& target, const platform::FileNumber& number) {
                  journal_.record_made(target, number);
              }) {}

void InstallTransaction::finish_writes() {
    settle_writes(true);
}

void InstallTransaction::settle_writes(bool examine) {
    writing_.clear();
    BackgroundWrites::Finished finished = writes_.finish();
    std::vector<HandedOver> handed = std::exchange(handed_over_, {});
    // A file that could not be made, something standing at its target since it was announced, is not this run's:
    // rollback must leave it, and the caller examines it as it would have without the try.
    for (const auto& [number, bytes] : finished.not_made) {
        TransactionEntry& entry = entries_[handed[number].entry];
        entry.armed = false;
        prepared_.erase(entry.target);
        std::erase(unflushed_, entry.target);
    }
    if (examine) {
        for (auto& [number, bytes] : finished.not_made) {
            // The first failure in the order of hand-over is the one the files written one by one would have met.
            if (finished.failure && number > finished.failed_number) break;
            const fs::path target = entries_[handed[number].entry].target;
            handed[number].not_made(target, std::move(bytes));
        }
    }
    if (finished.failure) std::rethrow_exception(finished.failure);
}

void InstallTransaction::wait_for_write(const fs::path& target) {
    if (writing_.contains(target)) finish_writes();
}

void InstallTransaction::written_by_us(const fs::path& target) {
    unflushed_.push_back(target);
}

void InstallTransaction::flush_ahead() {
    finish_writes();
    std::vector<fs::path> folders = folders_to_flush();
    entries_flushed_ahead_ = entries_.size();
    directories_flushed_ahead_ = created_directories_.size();
    if (unflushed_.empty() && folders.empty()) return;
    for (const fs::path& file : unflushed_) flushed_ahead_.insert(file);
    // The helpers flush their own copy of the lists through the hook of this moment, as commit would.
    flushing_.push_back(std::async(std::launch::async, [this, files = std::exchange(unflushed_, {}),
                                                        folders = std::move(folders), hook = current_hook()] {
        flush_in_parallel(files, [&](const fs::path& file) { flush(hook, file, FlushKind::file); });
        flush_in_parallel(folders, [&](const fs::path& folder) { flush(hook, folder, FlushKind::folder); });
    }));
}

std::vector<fs::path> InstallTransaction::folders_to_flush() const {
    std::set<fs::path> folders;
    // Files come folder by folder: a file in the folder of the one before adds nothing.
    const fs::path* previous = nullptr;
    auto same_folder = [](const fs::path& a, const fs::path& b) {
        const std::size_t end = folder_text_length(a);
        return end != fs::path::string_type::npos && end > 0 && folder_text_length(b) == end &&
               b.native().compare(0, end, a.native(), 0, end) == 0;
    };
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const TransactionEntry& entry = entries_[i];
        // A file made for another process may have been renamed into place since (a movie worker's output).
        if (entry.armed && (i >= entries_flushed_ahead_ || !flushed_ahead_.contains(entry.target))) {
            if (previous == nullptr || !same_folder(*previous, entry.target))
                folders.insert(entry.target.parent_path());
            previous = &entry.target;
        }
    }
    for (std::size_t i = directories_flushed_ahead_; i < created_directories_.size(); ++i) {
        const fs::path& folder = created_directories_[i];
        folders.insert(folder);
        if (folder.has_parent_path()) folders.insert(folder.parent_path());
    }
    std::vector<fs::path> existing;
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(folder, error))) existing.push_back(folder);
    }
    return existing;
}

InstallTransaction::~InstallTransaction() {
    try {
        rollback();
    } catch (...) {
        // nothing can be reported from here; rollback itself does not throw for file-system failures
    }
}

void InstallTransaction::ensure_directory(const fs::path& path) {
    if (directories_.contains(path)) return;
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", path, error);
    if (fs::exists(status)) {
        require(fs::is_directory(status) && !is_reparse_point(path), "Invalid installation directory");
        directories_.insert(path);
        return;
    }
    // A dangling link is not a folder either.
    require(!is_reparse_point(path), "Invalid installation directory");
    if (path.has_parent_path() && path.parent_path() != path) ensure_directory(path.parent_path());
    if (announced_directories_.erase(path) == 0) journal_.record_directory(path);
    created_directories_.push_back(path);
    bool created = fs::create_directory(path, error);
    if (error) throw fs::filesystem_error("create_directory", path, error);
    require(created, "Cannot create installation directory: " + path_in_message(path));
    directories_.insert(path);
}

bool InstallTransaction::made_directory(const fs::path& path) const {
    return std::find(created_directories_.begin(), created_directories_.end(), path) != created_directories_.end();
}

bool InstallTransaction::missing_directories(const fs::path& path, PathSet& existing, const PathSet& recorded,
                                             std::vector<fs::path>& missing) const {
    for (fs::path folder = path;; folder = folder.parent_path()) {
        if (existing.contains(folder) || directories_.contains(folder) || recorded.contains(folder) ||
            announced_directories_.contains(folder))
            return true;
        // A file announced but not written yet is no folder either, though nothing stands there now.
        if (announced_targets_.contains(folder)) return false;
        std::error_code error;
        const fs::file_status status = fs::status(folder, error);
        if (error && status.type() != fs::file_type::not_found) return false;
        if (fs::exists(status)) {
            if (!fs::is_directory(status) || is_reparse_point(folder)) return false;
            existing.insert(folder);
            return true;
        }
        if (is_reparse_point(folder)) return false;
        missing.push_back(folder);
        if (!folder.has_parent_path() || folder.parent_path() == folder) return true;
    }
}

namespace {

// True also when the attributes cannot be read, which preparing the file meets in turn.
bool hidden_now(const fs::path& file) {
    try {
        return platform::is_hidden(platform::file_attributes(file));
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

void InstallTransaction::announce(const std::vector<fs::path>& targets) {
    std::vector<TransactionJournal::Record> records;
    PathSet existing;  // folders found to be there
    PathSet recorded;  // folders recorded below, not made yet
    std::unordered_map<fs::path, bool, PathHash, PathEqual> announced;
    for (const fs::path& target : targets) {
        if (prepared_.contains(target) || announced_targets_.contains(target) || announced.contains(target)) continue;
        // A journal must never name one path both as a folder and as a file: recovery would refuse it.
        if (recorded.contains(target) || announced_directories_.contains(target)) break;
        std::vector<fs::path> missing;
        if (!missing_directories(target.parent_path(), existing, recorded, missing)) break;
        if (std::any_of(missing.begin(), missing.end(),
                        [&](const fs::path& folder) { return announced.contains(folder); }))
            break;
        // Nothing stands in a folder that is still to be made.
        const fs::path& parent = target.parent_path();
        const bool parent_made =
            missing.empty() && !recorded.contains(parent) && !announced_directories_.contains(parent);
        bool backup = false;
        if (parent_made) {
            std::error_code error;
            const fs::file_status own = fs::symlink_status(target, error);
            if (error && own.type() != fs::file_type::not_found) break;
            backup = fs::exists(own);
            if (backup && (!fs::is_regular_file(own) ||
                           fs::exists(fs::symlink_status(transaction_backup_path(target, id_), error))))
                break;
            // A hidden file's record says so when it is moved aside; it is left to be recorded then.
            if (backup && hidden_now(target)) continue;
        }
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            records.push_back({TransactionJournal::Step::directory, *folder});
            recorded.insert(*folder);
        }
        records.push_back({backup ? TransactionJournal::Step::backup : TransactionJournal::Step::create, target});
        announced.emplace(target, backup);
    }
    journal_.record_all(records);
    announced_directories_.merge(recorded);
    announced_targets_.merge(announced);
}

void InstallTransaction::prepare_replace(const fs::path& target) {
    // A second write of a file begins after the first has ended, and is flushed at commit.
    wait_for_write(target);
    flushed_ahead_.erase(target);
    if (prepared_.contains(target)) return;
    ensure_directory(target.parent_path());
    entries_.push_back(TransactionEntry{target, {}, platform::normal_file_attributes, false, false});
    prepared_.insert(target);
    TransactionEntry& entry = entries_.back();
    // What announce recorded for the target, if anything; a record of the other kind is written now.
    bool create_recorded = false;
    bool backup_recorded = false;
    if (auto announced = announced_targets_.find(target); announced != announced_targets_.end()) {
        (announced->second ? backup_recorded : create_recorded) = true;
        announced_targets_.erase(announced);
    }

    std::error_code error;
    fs::file_status own = fs::symlink_status(target, error);
    if (error && own.type() != fs::file_type::not_found) throw fs::filesystem_error("status", target, error);
    if (!fs::exists(own)) {
        if (!create_recorded) journal_.record_create(target);
        entry.armed = true;
        return;
    }
    require(fs::is_regular_file(own), "Cannot replace installation file");

    fs::path backup = transaction_backup_path(target, id_);
    fs::file_status existing = fs::symlink_status(backup, error);
    require(!fs::exists(existing), "An installation backup already exists");
    std::uint32_t attributes = platform::file_attributes(target);
    const bool hidden = platform::is_hidden(attributes);
    if (!backup_recorded || hidden) journal_.record_backup(target, hidden);
    fs::rename(target, backup);
    entry.backup = backup;
    entry.attributes = attributes;
    entry.backed_up = true;
    platform::hide_backup(backup, attributes);
    entry.armed = true;
}

void InstallTransaction::write_new_file(const fs::path& target, const void* data, std::size_t size) {
    platform::NewFile file(target);
    // Named before anything is in it: a run stopped before this record leaves the file empty, which recovery
    // also takes for one of the run's own.
    journal_.record_made(target, file.number());
    file.write(data, size);
    file.start_writeback();
    file.close();
}

bool InstallTransaction::install_new_bytes(const fs::path& target, Bytes& bytes, NotMade not_made) {
    const auto announced = announced_targets_.find(target);
    if (announced == announced_targets_.end() || announced->second) return false;
    ensure_directory(target.parent_path());
    // The entry comes first, so that no file stands that rollback would not know of; its "create" record is in the
    // journal already.
    entries_.push_back(TransactionEntry{target, {}, platform::normal_file_attributes, true, false});
    if (!writes_.write(target, bytes)) {
        entries_.pop_back();
        return false;
    }
    handed_over_.push_back(HandedOver{entries_.size() - 1, std::move(not_made)});
    prepared_.insert(target);
    announced_targets_.erase(announced);
    writing_.insert(target);
    written_by_us(target);
    return true;
}

void InstallTransaction::install_bytes(const fs::path& target, ByteView bytes) {
    prepare_replace(target);
    write_new_file(target, bytes.data(), bytes.size());
    written_by_us(target);
}

void InstallTransaction::install_text(const fs::path& target, std::string_view text) {
    prepare_replace(target);
    write_new_file(target, text.data(), text.size());
    written_by_us(target);
}

void InstallTransaction::install_empty(const fs::path& target) {
    prepare_replace(target);
    // Not written by us: another process fills it later, so it is flushed at commit.
    write_new_file(target, nullptr, 0);
}

void InstallTransaction::install_link_or_copy(const fs::path& target, const fs::path& source) {
    prepare_replace(target);
    const std::optional<platform::FileIdentity> identity = platform::file_identity(source);
    if (identity && !platform::is_read_only(platform::file_attributes(source))) {
        // The link is the source's file: named first, so that no stop leaves a link the journal does not name.
        journal_.record_made(target, platform::FileNumber{identity->device, identity->file});
        std::error_code error;
        fs::create_hard_link(source, target, error);
        if (!error) return;
    }
    copy_new_file(target, source);
}

void InstallTransaction::install_copy(const fs::path& target, const fs::path& source) {
    prepare_replace(target);
    copy_new_file(target, source);
}

void InstallTransaction::copy_new_file(const fs::path& target, const fs::path& source) {
    // Copied here rather than by the system, so that the copy is the file the journal names, made without the
    // source's attributes.
    auto failed = [&](int code) {
        throw fs::filesystem_error("copy_file", source, target,
                                   std::error_code(code != 0 ? code : EIO, std::generic_category()));
    };
    std::ifstream input(source, std::ios::binary);
    if (!input) failed(errno);
    try {
        platform::NewFile file(target);
        journal_.record_made(target, file.number());
        std::vector<char> buffer(std::size_t{1} << 20);
        while (input) {
            errno = 0;
            input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            if (input.bad()) failed(errno);
            file.write(buffer.data(), static_cast<std::size_t>(input.gcount()));
        }
        file.start_writeback();
        file.close();
        written_by_us(target);
    } catch (const SetupError&) {
        failed(EIO);
    }
}

void InstallTransaction::flush(const DurabilityFlush& hook, const fs::path& path, FlushKind kind) const {
    if (hook) return hook(path, kind);
    if (kind == FlushKind::file) return platform::flush_file(path);
    if (kind == FlushKind::folder) return platform::flush_folder(path);
    file_system_.flush();
}

void InstallTransaction::make_durable() {
    // Every file that now stands at a target, and every folder whose entries changed, reaches the disk before
    // any backup is deleted; otherwise a power loss could leave neither the new nor the previous file. The files
    // flushed ahead are on the device once their flushes end, unless written again since.
    for (std::future<void>& flushes : flushing_) {
        std::future<void> flushed = std::move(flushes);
        flushed.get();
    }
    flushing_.clear();
    const std::vector<fs::path> folders = folders_to_flush();
    // Up to a thousand files are flushed one by one on several threads: a flush of the whole file system also
    // waits for whatever other programs left unwritten, which made it ten times slower beside a copy on the same
    // disk, while the flushes of our own files cost the same (bench/transaction_commit_bench.cpp). Many more files
    // are made durable by one flush of the file system, which then beats a flush per file, most on a slow disk. A
    // folder elsewhere (a file system mounted below the installation folder, or a system that flushes file by file) has its files
    // and itself flushed one by one.
    auto unflushed = [&](const TransactionEntry& entry) {
        return entry.armed && !flushed_ahead_.contains(entry.target);
    };
    const bool whole = std::count_if(entries_.begin(), entries_.end(), unflushed) >
                       static_cast<std::ptrdiff_t>(files_flushed_one_by_one);
    PathSet covered;
    std::vector<fs::path> other_folders;
    for (const fs::path& folder : folders) {
        if (whole && file_system_.covers(folder)) {
            covered.insert(folder);
        } else {
            other_folders.push_back(folder);
        }
    }
    std::vector<fs::path> other_files;
    for (const TransactionEntry& entry : entries_) {
        if (!unflushed(entry) || covered.contains(entry.target.parent_path())) continue;
        std::error_code error;
        if (fs::is_regular_file(fs::symlink_status(entry.target, error))) other_files.push_back(entry.target);
    }
    const DurabilityFlush hook = current_hook();
    if (!covered.empty()) flush(hook, folder_, FlushKind::file_system);
    flush_in_parallel(other_files, [&](const fs::path& file) { flush(hook, file, FlushKind::file); });
    flush_in_parallel(other_folders, [&](const fs::path& folder) { flush(hook, folder, FlushKind::folder); });
}

CommitOutcome InstallTransaction::commit() {
    if (finished_) return {};
    finish_writes();
    // The durability guarantee: nothing is reported installed and no backup is deleted before every new file and
    // folder entry is on the device, and the commit point is recorded only after that. A run stopped before the
    // record is undone by the next one; a run stopped after it is finished.
    make_durable();
    CommitOutcome outcome;
    try {
        journal_.record_commit();
    } catch (const std::exception& failure) {
        // A record that may be on the device makes the next run finish the commit, deleting the backups of whatever
        // a rollback now could not restore: the run rolls back only once no reader can see the record.
        if (journal_.erase_unsettled()) throw;
        finished_ = true;
        outcome.record_failure = failure.what();
        return outcome;
    }
    finished_ = true;
    for (const TransactionEntry& entry : entries_) {
        if (!entry.backed_up) continue;
        std::error_code error;
        platform::remove_backup(entry.backup, error);
        if (error && outcome.backup_failure.empty())
            outcome.backup_failure = path_in_message(entry.backup) + ": " + error.message();
    }
    outcome.journal_failure = journal_.remove();
    return outcome;
}

bool InstallTransaction::flush_parent_folders() const {
    std::set<fs::path> folders;
    for (const TransactionEntry& entry : entries_) {
        if (entry.armed || entry.backed_up) folders.insert(entry.target.parent_path());
    }
    for (const fs::path& folder : created_directories_) folders.insert(folder.parent_path());
    const DurabilityFlush hook = current_hook();
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(folder, error))) continue;
        try {
            flush(hook, folder, FlushKind::folder);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

std::string InstallTransaction::rollback() {
    if (finished_) return {};
    finished_ = true;
    try {
        settle_writes(false);
    } catch (...) {
        // a file that could not be written is removed below like the others
    }
    for (std::future<void>& flushes : flushing_) {
        try {
            flushes.get();
        } catch (...) {
            // what was to be flushed is removed below
        }
    }
    flushing_.clear();
    std::string result;
    auto record = [&result](const TransactionEntry& entry, const std::error_code& error) {
        if (!result.empty()) return;
        result = path_in_message(entry.backed_up ? entry.backup : entry.target) + ": " + error.message();
    };
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const TransactionEntry& entry = *it;
        if (!entry.armed && !entry.backed_up) continue;
        std::error_code error;
        platform::remove_own_file(entry.target, error);
        if (error) {
            record(entry, error);
            continue;
        }
        if (!entry.backed_up) continue;
        fs::rename(entry.backup, entry.target, error);
        if (error) {
            record(entry, error);
            continue;
        }
        platform::restore_file_attributes(entry.target, entry.attributes, error);
    }
    for (auto it = created_directories_.rbegin(); it != created_directories_.rend(); ++it) {
        std::error_code error;
        fs::remove(*it, error);
    }
    // The journal goes only once what was put back is on the device, and only when everything was put back.
    if (result.empty() && flush_parent_folders()) journal_.remove();
    return result;
}

}  // namespace tessavon::setup
