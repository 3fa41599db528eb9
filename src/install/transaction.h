// Replacing files through backups, so that a failed installation puts the folder back as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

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
    std::uint32_t attributes = 128;  // the previous file's permission bits on this platform
    bool armed = false;
    bool backed_up = false;
};

// The flush behind commit's durability step, for one file or one folder; tests set their own to watch the order of
// flushes and deletions, or to fail as a failing disk would. An empty call restores the system's flushing.
using DurabilityFlush = std::function<void(const std::filesystem::path& path, bool is_folder)>;
void set_durability_flush(DurabilityFlush flush);

class InstallTransaction {
public:
    InstallTransaction();
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    void ensure_directory(const std::filesystem::path& path);
    void prepare_replace(const std::filesystem::path& target);
    void install_bytes(const std::filesystem::path& target, ByteView bytes);
    void install_text(const std::filesystem::path& target, std::string_view text);
    // Makes everything written durable (a failure throws before anything is finished, so the caller's handler
    // can still roll back), then deletes the backups; returns the first deletion failure, or empty.
    std::string commit();
    // Returns the first failure to restore, or empty; every entry is processed in any case.
    std::string rollback();

    const std::string& id() const { return id_; }

private:
    // Flushes every written file and changed folder; commit runs it before deleting any backup.
    void make_durable() const;

    std::vector<TransactionEntry> entries_;
    std::set<std::filesystem::path> prepared_;
    std::vector<std::filesystem::path> created_directories_;
    std::string id_;
    bool finished_ = false;
};

}  // namespace tessavon::setup
