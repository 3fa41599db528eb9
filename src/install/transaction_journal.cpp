// The transaction journal: written ahead of every step, read back to finish a transaction that was stopped.
#include "install/transaction_journal.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/installed_path.h"
#include "core/text.h"
#include "install/transaction.h"
#include "platform/durability.h"
#include "platform/file_attributes.h"
#include "platform/file_identity.h"
#include "platform/folder_listing.h"

namespace fs = std::filesystem;

namespace tessavon::setup {
namespace {

constexpr std::string_view magic_line = "tessavon-setup-journal 1";
constexpr std::string_view made_records_line = "made-records";
constexpr std::string_view made_name = "made";

// Paths go in as UTF-8 bytes with every space, control byte and "%" written as "%" and two hexadecimal digits,
// so one record is always one line.
std::string escape(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '%') {
            text += '%';
            text += digits[b >> 4];
            text += digits[b & 15];
        } else {
            text += c;
        }
    }
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hex_digit(text[i + 1]);
        int low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

bool is_guid_text(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : hex_digit(text[i]) < 0) return false;
    }
    return true;
}

using StepKind = TransactionJournal::Step;
// A record read back: its path is absolute, below the folder.
using Step = TransactionJournal::Record;

// The record names, written and read by the same table.
struct RecordName {
    StepKind kind;
    bool hidden;
    std::string_view name;
};
constexpr RecordName record_names[] = {{StepKind::directory, false, "directory"},
                                       {StepKind::create, false, "create"},
                                       {StepKind::backup, false, "backup"},
                                       {StepKind::backup, true, "backup-of-hidden"}};

struct Journal {
    std::string id;
    std::vector<Step> steps;
    bool committed = false;
    bool names_made = false;  // written by a version that records the files it made
    std::set<platform::FileNumber> made;
};

class JournalReader {
public:
    JournalReader(const fs::path& folder, const fs::path& path) : folder_(folder), path_(path) {}

    Journal read() const {
        Bytes bytes = read_file(path_);
        std::string text(as_text(bytes));
        text = text.substr(0, text.find('\0'));  // the reserved space after the last record
        std::vector<std::string_view> lines;
        std::string_view rest = text;
        for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        // A last line without its line feed was being written when the run stopped: its step never began.
        Journal journal;
        if (lines.size() < 2) {
            // Stopped while the journal itself was being created: nothing was changed yet.
            std::string header = std::string(magic_line) + "\nid ";
            if (!header.starts_with(text.substr(0, header.size())) && !text.starts_with(header)) fail("no header");
            return journal;
        }
        if (lines[0] != magic_line) fail("unknown format");
        require_that(lines[1].starts_with("id ") && is_guid_text(lines[1].substr(3)), "no transaction id");
        journal.id = std::string(lines[1].substr(3));
        for (std::size_t i = 2; i < lines.size(); ++i) {
            std::string_view line = lines[i];
            require_that(!journal.committed, "records after the commit");
            if (line == "commit") {
                journal.committed = true;
                continue;
            }
            if (line == made_records_line) {
                journal.names_made = true;
                continue;
            }
            if (line.starts_with(std::string(made_name) + " ")) {
                journal.made.insert(parse_made(line));
                continue;
            }
            journal.steps.push_back(parse_step(line, journal.id));
        }
        return journal;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw SetupError("Cannot read the interrupted installation's journal " + path_in_message(path_) + ": " + reason);
    }
    void require_that(bool condition, const char* reason) const {
        if (!condition) fail(reason);
    }

    // "made " + path + " " + device + ":" + file number; the path is checked like any other.
    platform::FileNumber parse_made(std::string_view line) const {
        line.remove_prefix(made_name.size() + 1);
        const std::size_t space = line.find(' ');
        require_that(space != std::string_view::npos, "a damaged file number");
        std::optional<std::string> relative = unescape(line.substr(0, space));
        require_that(relative.has_value(), "a damaged path");
        checked_target(*relative);
        const std::string_view number = line.substr(space + 1);
        const std::size_t colon = number.find(':');
        platform::FileNumber parsed;
        require_that(colon != std::string_view::npos && decimal(number.substr(0, colon), parsed.device) &&
                         decimal(number.substr(colon + 1), parsed.file),
                     "a damaged file number");
        return parsed;
    }

    static bool decimal(std::string_view text, std::uint64_t& value) {
        if (text.empty() || text.size() > 20) return false;
        value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (next / 10 != value) return false;
            value = next;
        }
        return true;
    }

    Step parse_step(std::string_view line, const std::string& id) const {
        std::size_t space = line.find(' ');
        require_that(space != std::string_view::npos, "a record without a path");
        std::string_view kind = line.substr(0, space);
        const auto named = std::find_if(std::begin(record_names), std::end(record_names),
                                        [&](const RecordName& record) { return record.name == kind; });
        if (named == std::end(record_names)) fail("an unknown record");
        Step step{named->kind, {}, named->hidden};
        std::optional<std::string> relative = unescape(line.substr(space + 1));
        require_that(relative.has_value(), "a damaged path");
        step.path = checked_target(*relative);
        // Something else where the run left a file or folder: nothing is changed, as when a restore fails.
        if (step.step == StepKind::directory) {
            require_kind(step.path, fs::file_type::directory);
        } else {
            require_kind(step.path, fs::file_type::regular);
        }
        if (step.step == StepKind::backup)
            require_kind(transaction_backup_path(step.path, id), fs::file_type::regular);
        return step;
    }

    // Only a plain relative path below the folder, through no link, is trusted.
    fs::path checked_target(const std::string& relative) const {
        fs::path path{std::u8string(relative.begin(), relative.end())};
        require_that(!relative.empty() && relative.find('\0') == std::string::npos && path.is_relative() &&
                         !path.has_root_name() && !path.has_root_directory(),
                     "a path outside the folder");
        fs::path target = folder_;
        for (const fs::path& component : path) {
            require_that(!component.empty() && component != "." && component != "..", "a path outside the folder");
            target /= component;
            require_that(!is_reparse_point(target), "a path through a symbolic link");
        }
        return target;
    }

    static void require_kind(const fs::path& path, fs::file_type type) {
        std::error_code error;
        const fs::file_type found = fs::symlink_status(path, error).type();
        if (found == fs::file_type::not_found || found == type) return;
        const std::errc reason = found == fs::file_type::directory  ? std::errc::is_a_directory
                                 : type == fs::file_type::directory ? std::errc::not_a_directory
                                                                    : std::errc::invalid_argument;
        throw RecoveryRequired(path_in_message(path) + ": " + std::make_error_code(reason).message());
    }

    fs::path folder_;
    fs::path path_;
};

// A file at a path the run announced is the run's own when a "made" record names it, or when it is still empty: the
// run records a file it made before writing into it, so a stop in between leaves it empty. A journal of an earlier
// version names nothing, and every file it announced counts as the run's, as that version took them.
bool made_by_run(const Journal& journal, const fs::path& path) {
    if (!journal.names_made) return true;
    const std::optional<platform::FileIdentity> identity = platform::file_identity(path);
    if (!identity) return false;
    return identity->size == 0 || journal.made.contains(platform::FileNumber{identity->device, identity->file});
}

// What recovery did: whether anything changed, and the first failure.
struct Outcome {
    bool changed = false;
    std::string failure;

    void fail(const fs::path& path, const std::error_code& error) {
        if (failure.empty()) failure = path_in_message(path) + ": " + error.message();
    }
};

// Before the commit point: exactly what the run's own rollback would have done, last step first, each path by the
// last record that names it.
Outcome undo(const Journal& journal, std::set<fs::path>& touched) {
    Outcome outcome;
    std::map<fs::path, std::size_t> last;
    for (std::size_t i = 0; i < journal.steps.size(); ++i) last[journal.steps[i].path] = i;
    for (std::size_t i = journal.steps.size(); i-- > 0;) {
        const Step& step = journal.steps[i];
        if (last.at(step.path) != i) continue;
        std::error_code error;
        touched.insert(step.path.parent_path());
        if (step.step == StepKind::directory) {
            if (path_exists(step.path) && platform::folder_entries(step.path, error).empty() && !error) {
                fs::remove(step.path, error);
                if (!error) outcome.changed = true;
            }
            continue;  // not empty, or unreadable: it stays
        }
        const bool here = path_exists(step.path);
        if (step.step == StepKind::create) {
            if (!here || !made_by_run(journal, step.path)) continue;  // never made, or someone else's since
            platform::remove_own_file(step.path, error);
            if (error) {
                outcome.fail(step.path, error);
            } else {
                outcome.changed = true;
            }
            continue;
        }
        const fs::path backup = transaction_backup_path(step.path, journal.id);
        if (!path_exists(backup)) continue;  // never moved aside, or already put back
        if (here && !made_by_run(journal, step.path)) {
            // Putting the previous file back would destroy a file the run did not make: both stay for the user.
            outcome.fail(step.path, std::make_error_code(std::errc::file_exists));
            continue;
        }
        if (here) platform::remove_own_file(step.path, error);
        if (!error) fs::rename(backup, step.path, error);
        if (error) {
            outcome.fail(backup, error);
            continue;
        }
        outcome.changed = true;
        if (!step.hidden) platform::unhide_restored_backup(step.path);
    }
    return outcome;
}

// After the commit point: only the backups are left to delete.
Outcome finish(const Journal& journal, std::set<fs::path>& touched) {
    Outcome outcome;
    for (const Step& step : journal.steps) {
        if (step.step != StepKind::backup) continue;
        const fs::path backup = transaction_backup_path(step.path, journal.id);
        if (!path_exists(backup)) continue;
        std::error_code error;
        platform::remove_backup(backup, error);
        touched.insert(backup.parent_path());
        if (error) {
            outcome.fail(backup, error);
        } else {
            outcome.changed = true;
        }
    }
    return outcome;
}

}  // namespace

fs::path transaction_backup_path(const fs::path& target, const std::string& id) {
    fs::path backup = target;
    backup += backup_marker + id;
    return backup;
}

TransactionJournal::TransactionJournal(const fs::path& folder, const std::string& id)
    : folder_(folder), path_(folder / journal_file_name) {
    file_.emplace(path_, std::string(magic_line) + "\nid " + id + "\n" + std::string(made_records_line) + "\n");
}

void TransactionJournal::record_directory(const fs::path& path) {
    record_all({{Step::directory, path}});
}
void TransactionJournal::record_create(const fs::path& target) {
    record_all({{Step::create, target}});
}
void TransactionJournal::record_backup(const fs::path& target, bool hidden) {
    record_all({{Step::backup, target, hidden}});
}

void TransactionJournal::record_all(const std::vector<Record>& records) {
    if (records.empty()) return;
    std::string lines;
    for (const Record& record : records) lines += line(record);
    std::lock_guard lock(mutex_);
    file_->append(lines);
}

void TransactionJournal::record_made(const fs::path& target, const platform::FileNumber& number) {
    const std::string record = std::string(made_name) + " " + relative_text(target) + " " +
                               std::to_string(number.device) + ":" + std::to_string(number.file) + "\n";
    std::lock_guard lock(mutex_);
    file_->append(record, false);
}

void TransactionJournal::record_commit() {
    std::lock_guard lock(mutex_);
    file_->append("commit\n");
}

bool TransactionJournal::erase_unsettled() {
    std::lock_guard lock(mutex_);
    return file_->erase_unsettled();
}

std::string TransactionJournal::relative_text(const fs::path& path) const {
    const fs::path relative = path.lexically_relative(folder_);
    require(!relative.empty() && *relative.begin() != ".." && relative != ".",
            "Installation path outside the installation folder: " + path_in_message(path));
    const std::u8string bytes = relative.generic_u8string();
    return escape(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TransactionJournal::line(const Record& record) const {
    const auto named = std::find_if(std::begin(record_names), std::end(record_names), [&](const RecordName& name) {
        return name.kind == record.step && name.hidden == (record.step == Step::backup && record.hidden);
    });
    return std::string(named->name) + " " + relative_text(record.path) + "\n";
}

std::string TransactionJournal::remove() {
    {
        std::lock_guard lock(mutex_);
        file_.reset();
    }
    try {
        platform::remove_durably(path_);
    } catch (const SetupError& failure) {
        return failure.what();
    }
    return {};
}

namespace {

using Name = fs::path::string_type;  // names as the system gives them, so that any name compares

// The stale backups of the listed files in one folder, removed.
StaleBackups remove_stale_backups_in(const fs::path& folder, const std::set<Name>& listed,
                                     const std::string& current_id) {
    const Name marker = fs::path(backup_marker).native();
    StaleBackups stale;
    std::error_code error;
    for (const platform::FolderEntry& entry : platform::folder_entries(folder, error)) {
        if (entry.is_folder) continue;
        const Name name = entry.path.filename().native();
        const std::size_t at = name.rfind(marker);
        if (at == Name::npos || at == 0) continue;
        std::string id;
        for (auto c : name.substr(at + marker.size())) id += static_cast<char>(static_cast<unsigned>(c) < 0x80 ? c : 0);
        if (!is_guid_text(id) || id == current_id || !listed.contains(name.substr(0, at))) continue;
        try {
            if (!fs::is_regular_file(fs::symlink_status(entry.path)) ||
                !platform::may_be_hidden_backup(platform::file_attributes(entry.path)))
                continue;
        } catch (const std::exception&) {
            continue;
        }
        platform::remove_backup(entry.path, error);
        if (!error) {
            stale.removed.push_back(entry.path);
        } else if (stale.failure.empty()) {
            stale.failure = path_in_message(entry.path) + ": " + error.message();
        }
        error.clear();
    }
    return stale;
}

}  // namespace

bool may_name_a_backup(const fs::path& path) {
    static const fs::path::string_type marker = fs::path(backup_marker).native();
    return path.native().find(marker) != fs::path::string_type::npos;
}

void FilesByFolder::add(const fs::path& file) {
    // By the text of the folder, which is cheap to compare.
    names_[file.parent_path().native()].insert(file.filename().native());
}

StaleBackups remove_stale_backups(const std::vector<fs::path>& files, const std::string& current_id) {
    FilesByFolder grouped;
    for (const fs::path& file : files) grouped.add(file);
    return remove_stale_backups(grouped, current_id);
}

StaleBackups remove_stale_backups(const FilesByFolder& files, const std::string& current_id) {
    // The folders in path order.
    std::vector<std::pair<fs::path, const std::set<Name>*>> folders;
    folders.reserve(files.names_.size());
    for (const auto& [folder, listed] : files.names_) folders.emplace_back(fs::path(folder), &listed);
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    folders.erase(std::unique(folders.begin(), folders.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  folders.end());

    // The folders are read on several threads; what each finds is put together in the folders' order.
    std::vector<StaleBackups> found(folders.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t index = next++; index < folders.size(); index = next++)
            found[index] = remove_stale_backups_in(folders[index].first, *folders[index].second, current_id);
    };
    {
        const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(folders.size() / 16, 1, 8));
        std::vector<std::jthread> workers;
        for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
        work();
    }
    StaleBackups stale;
    for (StaleBackups& part : found) {
        for (fs::path& path : part.removed) stale.removed.push_back(std::move(path));
        if (stale.failure.empty()) stale.failure = std::move(part.failure);
    }
    return stale;
}

std::optional<std::string> recover_interrupted_installation(const fs::path& folder) {
    const fs::path path = folder / journal_file_name;
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (status.type() != fs::file_type::regular) {
        throw SetupError("Cannot read the interrupted installation's journal " + path_in_message(path) + ": not a file");
    }
    // Everything is read and checked before anything changes, so a bad journal never half-recovers a folder.
    const Journal journal = JournalReader(folder, path).read();
    std::set<fs::path> touched;
    const Outcome outcome = journal.committed ? finish(journal, touched) : undo(journal, touched);
    if (!journal.committed && !outcome.failure.empty()) throw RecoveryRequired(outcome.failure);
    // What was put back must be on the device before the journal that says how to put it back is gone.
    if (outcome.changed) {
        for (const fs::path& changed : touched) {
            if (fs::is_directory(fs::symlink_status(changed, error))) platform::flush_folder(changed);
        }
    }
    platform::remove_durably(path);
    // A journal whose run had changed nothing yet, or whose commit had already finished, goes without a word.
    if (journal.committed) {
        if (!outcome.failure.empty()) {
            return "Setup found an interrupted installation in this folder and finished it, but a previous-file backup "
                   "could not be removed: " +
                   outcome.failure;
        }
        if (!outcome.changed) return std::nullopt;
        return std::string("Setup found an interrupted installation in this folder and finished it");
    }
    if (!outcome.changed) return std::nullopt;
    return std::string("Setup found an interrupted installation in this folder and put back what it had changed");
}

}  // namespace tessavon::setup
